// Counts that the bytes cannot hold are refused before anything is allocated for them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "WireSupport.hpp"

namespace {
// Replaces the global allocation functions to add up the bytes requested, then reads messages
// whose dimensions claim far more entries than the bytes hold. Each claim is read as a bare array
// and as an output of a result. Both reads must fail with the expected counts in the text while
// requesting under 4096 bytes. The sum is never reduced by a delete, so memory that is requested
// and freed again still counts.
std::atomic<size_t> requested{0};
}  // namespace

// The replacements below pair operator new with free through malloc, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    requested += size;
    // malloc may return null for size 0, which would be taken for a lack of memory, whereas
    // operator new must return a pointer. One byte is asked for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Passes through the single-object form, so arrays are counted too and counted once.
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms are replaced as well, so that each block goes back to free, matching malloc.
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace sarnit_test {
namespace {

using namespace wirebytes;

struct Claim {
    std::string name;
    std::string bytes;  // an ORVANE_Array
    std::string expected;
};

void PrintTo(const Claim& c, std::ostream* os) { *os << c.name; }

std::string repeated(const std::string& field, size_t times) {
    std::string out;
    out.reserve(field.size() * times);
    for (size_t i = 0; i < times; ++i) out += field;
    return out;
}

std::vector<Claim> claims() {
    const size_t million = 1'000'000;
    // In the first claim the million names are really present, about 3 MB of input, but a 1-by-1
    // struct with 1000000 fields needs 1000000 values and has none. The cell claims 2^20 * 2^20 =
    // 1099511627776 elements and holds three.
    return {
        {"StructOfAMillionNamesWithoutValues", num(1, 25) + packed(2, {1, 1}) + repeated(sub(6, "a"), million),
         "elements holds 0 entries where the dimensions need 1000000"},
        {"CellOfTwoToTheFortyElements", num(1, 24) + packed(2, {1 << 20, 1 << 20}) + repeated(sub(5, ""), 3),
         "elements holds 3 entries where the dimensions need 1099511627776"},
        {"BillionStrings", num(1, 3) + packed(2, {1'000'000'000, 1}) + repeated(sub(4, ""), 2),
         "strings holds 2 entries where the dimensions need 1000000000"},
        {"MillionObjects", num(1, 27) + packed(2, {million, 1}) + sub(7, "pkg.C"),
         "objects holds 0 entries where the dimensions need 1000000"},
        {"MillionHandles", num(1, 28) + packed(2, {million, 1}) + packed(11, {7}),
         "handle_ids holds 1 entries where the dimensions need 1000000"},
        {"MillionEnumerants", num(1, 29) + packed(2, {million, 1}) + sub(12, "red"),
         "enum_names holds 1 entries where the dimensions need 1000000"},
        {"MillionSparseColumns", num(1, 31) + packed(2, {1, million}) + sub(13, packed(2, {0, 0})),
         "column_starts holds 2 entries for 1000000 columns"},
        {"MillionDoubles", num(1, 4) + packed(2, {million, 1}) + sub(3, doubles({1})),
         "data holds 8 bytes where the dimensions need 8000000"},
    };
}

class SarnitWireAllocation : public ::testing::TestWithParam<Claim> {};

template <typename Read>
size_t requestedBy(Read read) {
    // Measures a difference, so what was requested before the call, such as the claim itself,
    // doesn't count.
    const size_t before = requested.load();
    read();
    return requested.load() - before;
}

TEST_P(SarnitWireAllocation, RefusedBeforeAllocating) {
    const Claim& c = GetParam();
    // Built outside the measured call, because copying a claim of several megabytes would break
    // the limit by itself.
    const std::string asResult = result({c.bytes});
    for (const std::string* bytes : {&c.bytes, &asResult}) {
        std::string what;
        // The copy of the error text is inside the measurement and is part of the 4096 bytes. If
        // nothing is thrown, the text stays empty and the search below fails.
        const size_t bytesAsked = requestedBy([&] {
            try {
                // The address tells which of the two inputs this is and so which entry point reads
                // it.
                if (bytes == &c.bytes) (void)context().convertFromWire(bytes->data(), bytes->size());
                else (void)context().convertResultFromWire(bytes->data(), bytes->size());
            } catch (const std::exception& e) {
                what = e.what();
            }
        });
        EXPECT_NE(what.find(c.expected), std::string::npos) << what;
        // The error's text and little else, whatever the count.
        EXPECT_LT(bytesAsked, 4096u) << (bytes == &c.bytes ? "as an array" : "as a result");
    }
}

INSTANTIATE_TEST_SUITE_P(Claims, SarnitWireAllocation, ::testing::ValuesIn(claims()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sarnit_test
