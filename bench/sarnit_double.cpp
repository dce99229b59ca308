// 10,000,000 doubles to ORVANE_Array and back, each way as a ratio against one memcpy of the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>

#include <sarnit/SerializationContext.hpp>

namespace pb = brevant::orvanedata::protobuf;
using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;
using brevant::orvanedata::impl::ArrayImpl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kCount = 10'000'000;
constexpr size_t kBytes = kCount * sizeof(double);
// The lowest time of the seven is reported, so a run slowed by other load on the machine does not
// count.
constexpr int kRuns = 7;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The context never calls its factory, so any well-aligned storage serves as the reference.
brevant::orvanedata::ArrayFactory& unusedFactory() {
    alignas(std::max_align_t) static unsigned char storage[64];
    return *reinterpret_cast<brevant::orvanedata::ArrayFactory*>(storage);
}

}  // namespace

int main() {
    const pb::SerializationContext ctx(unusedFactory(), false, nullptr, nullptr,
                                       pb::OptimizedSparseFormat::CompressedColumn);
    Array source(ArrayImpl::createUninitialized(ArrayType::DOUBLE, {kCount, 1}));
    auto* values = reinterpret_cast<double*>(source.mutableImpl()->data());
    // The array starts uninitialized, so each element is set here: 0.5, 1.5 up to 9999999.5, all
    // exact as doubles and none NaN, which the equality test below relies on.
    std::iota(values, values + kCount, 0.5);

    // In seconds, far above a real run, so the first measurement replaces each.
    double copy = 1e9, to = 1e9, from = 1e9;
    // Takes something from each result and is printed at the end, which keeps the compiler from
    // dropping the work as unused.
    size_t check = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The peer: one copy of the same bytes into memory not touched before, as each conversion has.
        auto t0 = Clock::now();
        // Plain new[] leaves the bytes unset; std::make_unique would zero them first and add a
        // second pass to the timed span.
        std::unique_ptr<unsigned char[]> target(new unsigned char[kBytes]);
        std::memcpy(target.get(), source.getImpl()->data(), kBytes);
        copy = std::min(copy, seconds(t0));
        check += target[kBytes - 1];
        target.reset();

        t0 = Clock::now();
        std::unique_ptr<pb::ORVANE_Array> message(ctx.convertToProtobuf(source));
        to = std::min(to, seconds(t0));
        // Read before the message is moved away below.
        check += message->data().size();

        t0 = Clock::now();
        Array back = ctx.convertFromProtobuf(std::move(message));
        from = std::min(from, seconds(t0));
        check += back.getNumberOfElements();
        // Compared once, outside the timed spans; a mismatch ends the program before any figures
        // are printed.
        if (run == 0 && !(back == source)) {
            std::fprintf(stderr, "round trip changed the array\n");
            return 1;
        }
    }
    std::printf("sarnit_double: %zu doubles (%zu MB), best of %d runs (check %zu)\n", kCount, kBytes >> 20,
                kRuns, check);
    std::printf("  memcpy                 %8.2f ms\n", copy * 1e3);
    // With 20 ms for memcpy, 30 ms prints as ratio 1.50; the goal is only printed and does not
    // affect the exit status.
    std::printf("  Array -> ORVANE_Array  %8.2f ms  ratio %.2f (goal <= 2)\n", to * 1e3, to / copy);
    std::printf("  ORVANE_Array -> Array  %8.2f ms  ratio %.2f (goal <= 2)\n", from * 1e3, from / copy);
    return 0;
}
