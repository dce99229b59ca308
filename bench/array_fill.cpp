// Filling arrays through one owning handle: the time for 10n elements against n shows the cost is linear.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "teldra/ArrayImpl.hpp"

namespace {

using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;
using brevant::orvanedata::impl::ArrayImpl;

// Times element-by-element fills of a cell and a double array at n and 10n elements, keeping the
// fastest of three runs, and prints the ratios. Linear cost gives about 10; copying the whole body
// at each write would push it towards 100. A plain vector fill of 10n doubles serves as the
// baseline.
template <typename Fill>
double bestSeconds(Fill fill) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        fill();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

// Each element is written through mutableImpl(), as a converter writing element by element does.
void fillCell(size_t n) {
    Array cell(ArrayImpl::create(ArrayType::CELL, {1, n}));
    for (size_t i = 0; i < n; ++i) {
        Array element(ArrayImpl::create(ArrayType::DOUBLE, {1, 1}));
        const double value = static_cast<double>(i);
        std::memcpy(element.mutableImpl()->data(), &value, sizeof value);
        // Moving the element hands its body to the cell without leaving a second handle behind in
        // this loop.
        cell.mutableImpl()->cells()[i] = std::move(element);
    }
}

void fillDouble(size_t n) {
    // Starting without initialised storage is fine because the loop writes each of the n elements
    // before anything could read them.
    Array a(ArrayImpl::createUninitialized(ArrayType::DOUBLE, {n, 1}));
    for (size_t i = 0; i < n; ++i) {
        const double value = static_cast<double>(i);
        std::memcpy(a.mutableImpl()->data() + i * sizeof value, &value, sizeof value);
    }
}

// The peer: the same doubles written into a plain vector.
void fillVector(size_t n) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
    // The volatile store makes the last element observable, which discourages the compiler from
    // dropping the fill. It needs n of at least 1, as n - 1 wraps around at 0.
    volatile double sink = v[n - 1];
    (void)sink;
}

}  // namespace

int main() {
    const size_t n = 200000;
    const double cellN = bestSeconds([&] { fillCell(n); });
    const double cell10N = bestSeconds([&] { fillCell(10 * n); });
    const double doubleN = bestSeconds([&] { fillDouble(n); });
    const double double10N = bestSeconds([&] { fillDouble(10 * n); });
    const double vector10N = bestSeconds([&] { fillVector(10 * n); });
    std::printf("cell   n=%zu: %.4fs  10n: %.4fs  ratio 10n/n = %.2f (linear: about 10)\n", n, cellN,
                cell10N, cell10N / cellN);
    std::printf("double n=%zu: %.4fs  10n: %.4fs  ratio 10n/n = %.2f (linear: about 10)\n", n, doubleN,
                double10N, double10N / doubleN);
    std::printf("double 10n against a plain vector fill: ratio %.2f\n", double10N / vector10N);
    return 0;
}
