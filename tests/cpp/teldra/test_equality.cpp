// Deep equality of arrays: every kind, every part of a body that carries meaning.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>

#include "support.hpp"
#include "teldra/TestSupport.hpp"

namespace teldra_test {
namespace {

// Compares pairs of arrays from one table, where each row holds two arrays and whether they must
// be equal. The helpers above the table build the nested, struct and object arrays its rows need,
// and build them anew on each call, so equal rows have to match by content and not by sharing a
// body. One test runs the operators over the table in both directions; the other clones each
// left-hand array and compares the clone with its source.
double nanWithPayload(uint64_t payload) {
    // Sets all exponent bits and the top fraction bit, which makes a quiet NaN, then puts the
    // payload in the low bits. Payloads 1 and 2 thus give two NaNs with different bytes.
    uint64_t bits = 0x7ff8000000000000ull | payload;
    double d;
    // Copying the bytes keeps the bit pattern; converting the integer to double would give a large
    // number instead.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

Array strings(std::vector<brevant::orvanedata::optional<std::u16string>> values) {
    Array a = make(ArrayType::ORVANE_STRING, {1, values.size()});
    // Replaces the whole list, whose length must match the dimensions. These were taken from
    // values before it is moved from here.
    a.mutableImpl()->strings() = std::move(values);
    return a;
}

Array cellOf(std::vector<Array> values) {
    Array a = make(ArrayType::CELL, {1, values.size()});
    a.mutableImpl()->cells() = std::move(values);
    return a;
}

Array structOf(std::vector<std::string> names) {
    return Array(ArrayImpl::createStruct({1, 1}, std::move(names)));
}

// Runs the edit on a one-element object array that nobody else holds yet. Without an edit the
// function is empty, and calling it would throw, hence the test before the call.
Array objectWith(std::string cls, std::function<void(ArrayImpl*)> edit = {}) {
    Array a = objects(std::move(cls), {1, 1});
    if (edit) edit(a.mutableImpl());
    return a;
}

Array withProperty(const char* name, double value) {
    return objectWith("C", [=](ArrayImpl* b) { b->objects()[0]->properties().set(name, scalar(value)); });
}

Array twoProperties(const char* first, const char* second) {
    // Both properties hold the same value, so swapping the two names changes nothing but the
    // insertion order.
    return objectWith("C", [=](ArrayImpl* b) {
        b->objects()[0]->properties().set(first, scalar(1));
        b->objects()[0]->properties().set(second, scalar(1));
    });
}

struct EqualityCase {
    const char* name;
    Array a, b;
    bool equal;
};

std::vector<EqualityCase> cases() {
    using brevant::orvanedata::testing::makeEnum;
    using brevant::orvanedata::testing::makeHandleRefs;
    using brevant::orvanedata::testing::makeOpaque;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Shared by the sparse pairs about rows and columns, so that their values cannot be what
    // differs.
    const std::vector<unsigned char> one = bytesOf<double>({1.0});
    // Unequal pairs are kept as close as possible. INT64 and DOUBLE of one new element hold the
    // same eight zero bytes and differ in kind alone. Column starts {0, 1, 1} and {0, 0, 1} put
    // the same row and value in column 0 or column 1. Comparing raw bytes would not be enough:
    // -0.0 and 0.0 differ in their bytes yet must be equal, and so must NaNs with different
    // payloads. The last pair has equal dimensions and no elements, but a default array is not a
    // double array.
    return {
        {"NaN equals NaN whatever its payload", filled<double>(ArrayType::DOUBLE, {nanWithPayload(1), 2}),
         filled<double>(ArrayType::DOUBLE, {nanWithPayload(2), 2}), true},
        {"negative zero equals zero", scalar(-0.0), scalar(0.0), true},
        {"NaN differs from a number", scalar(nan), scalar(1), false},
        {"single NaN", filled<float>(ArrayType::SINGLE, {std::nanf("")}),
         filled<float>(ArrayType::SINGLE, {std::nanf("")}), true},
        {"complex NaN parts", filled<std::complex<double>>(ArrayType::COMPLEX_DOUBLE, {{1, nan}}),
         filled<std::complex<double>>(ArrayType::COMPLEX_DOUBLE, {{1, nan}}), true},
        {"complex imaginary parts", filled<std::complex<float>>(ArrayType::COMPLEX_SINGLE, {{1, 2}}),
         filled<std::complex<float>>(ArrayType::COMPLEX_SINGLE, {{1, 3}}), false},
        {"integers", filled<int32_t>(ArrayType::INT32, {1, 2}), filled<int32_t>(ArrayType::INT32, {1, 3}), false},
        {"logical", filled<uint8_t>(ArrayType::LOGICAL, {1, 0}), filled<uint8_t>(ArrayType::LOGICAL, {1, 0}), true},
        {"kind with equal bytes", make(ArrayType::INT64, {1, 1}), make(ArrayType::DOUBLE, {1, 1}), false},
        {"dimensions with equal elements", make(ArrayType::DOUBLE, {1, 4}), make(ArrayType::DOUBLE, {4, 1}), false},
        {"char", filled<char16_t>(ArrayType::CHAR, {u'a'}), filled<char16_t>(ArrayType::CHAR, {u'b'}), false},
        {"missing equals missing", strings({std::nullopt, u"x"}), strings({std::nullopt, u"x"}), true},
        {"missing differs from empty", strings({std::nullopt}), strings({u""}), false},
        {"string texts", strings({u"x"}), strings({u"y"}), false},
        {"cells deep", cellOf({cellOf({scalar(nan)})}), cellOf({cellOf({scalar(nan)})}), true},
        {"cells differ deep inside", cellOf({cellOf({scalar(1)})}), cellOf({cellOf({scalar(2)})}), false},
        {"field order matters", structOf({"a", "b"}), structOf({"b", "a"}), false},
        {"same fields", structOf({"a", "b"}), structOf({"a", "b"}), true},
        {"field values",
         [] { Array s = structOf({"a"}); s.mutableImpl()->fieldValues()[0] = scalar(1); return s; }(),
         structOf({"a"}), false},
        {"value objects alike", withProperty("p", 1), withProperty("p", 1), true},
        {"class name", objectWith("C"), objectWith("D"), false},
        {"external dimensions", objectWith("C", [](ArrayImpl* b) { b->externalDims() = {2, 2}; }),
         objectWith("C"), false},
        {"array property", objectWith("C", [](ArrayImpl* b) { b->arrayProperties().set("a", scalar(1)); }),
         objectWith("C"), false},
        {"element property value", withProperty("p", 1), withProperty("p", 2), false},
        {"element property present", withProperty("p", 1), objectWith("C"), false},
        {"property order", twoProperties("p", "q"), twoProperties("q", "p"), false},
        {"handle ids", makeHandleRefs("H", 1), makeHandleRefs("H", 2), false},
        {"handle class", makeHandleRefs("H", 1), makeHandleRefs("G", 1), false},
        {"handles alike", makeHandleRefs("H", {1, 2}, {1, 2}), makeHandleRefs("H", {1, 2}, {1, 2}), true},
        {"enum names", makeEnum("E", "a"), makeEnum("E", "b"), false},
        {"enum class", makeEnum("E", "a"), makeEnum("F", "a"), false},
        {"sparse alike", sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 1, 1}, bytesOf<double>({nan})),
         sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 1, 1}, bytesOf<double>({nan})), true},
        {"sparse rows", sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 1, 1}, one),
         sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {1}, {0, 1, 1}, one), false},
        {"sparse columns", sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 1, 1}, one),
         sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 0, 1}, one), false},
        {"sparse values", sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 1, 1}, one),
         sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 1, 1}, bytesOf<double>({2.0})), false},
        {"opaque alike", makeOpaque(static_cast<ArrayType>(33), {2, 2}),
         makeOpaque(static_cast<ArrayType>(33), {2, 2}), true},
        {"opaque kinds", makeOpaque(static_cast<ArrayType>(26)), makeOpaque(static_cast<ArrayType>(33)), false},
        {"default and empty double", Array(), make(ArrayType::DOUBLE, {0, 0}), false},
    };
}

TEST(Equality, IsDeepOverEveryKind) {
    for (const auto& c : cases()) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Catches a comparison that looks only at the parts present on its left side, such as a
        // property the other object lacks.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name << " (reversed)";
        EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
        // Must hold even for arrays containing NaN, which is not equal to itself as a plain
        // double.
        EXPECT_TRUE(c.a == c.a) << c.name;
    }
}

TEST(Equality, ACloneEqualsItsOriginal) {
    for (const auto& c : cases()) {
        // A default array has no body to clone.
        if (!c.a.getImpl()) continue;
        // clone returns a body carrying one reference, and the Array adopts it; that is why the
        // count below is 1.
        Array copy(c.a.getImpl()->clone());
        // A clone that returned the same body would pass the equality check without copying
        // anything.
        EXPECT_NE(copy.getImpl(), c.a.getImpl());
        EXPECT_EQ(copy.getImpl()->useCount(), 1u);
        EXPECT_TRUE(copy == c.a) << c.name;
    }
}

}  // namespace
}  // namespace teldra_test
