// Large flat storage mapped 2 MB-aligned with huge pages advised, or aligned heap storage elsewhere.
#include "LargeStorage.hpp"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace brevant::orvanedata::impl::storage {

namespace {

#if defined(__linux__)
constexpr size_t kHugePage = size_t{2} << 20;

size_t roundUp(size_t size) noexcept { return (size + kHugePage - 1) & ~(kHugePage - 1); }
#else
constexpr std::align_val_t kHeapAlignment{16};
#endif

}  // namespace

unsigned char* allocateLarge(size_t size) {
#if defined(__linux__)
    // Mapped with one huge page to spare, then trimmed to the aligned part.
    const size_t mapped = roundUp(size);
    if (mapped < size || mapped + kHugePage < mapped) throw std::bad_alloc();
    void* region = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(region);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned != start) munmap(region, aligned - start);
    const size_t tail = (start + mapped + kHugePage) - (aligned + mapped);
    if (tail != 0) munmap(reinterpret_cast<void*>(aligned + mapped), tail);
    // Refused where the system has no transparent huge pages; the mapping works all the same.
    (void)madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(aligned);
#else
    return static_cast<unsigned char*>(::operator new(size, kHeapAlignment));
#endif
}

void freeLarge(unsigned char* data, size_t size) noexcept {
#if defined(__linux__)
    munmap(data, roundUp(size));
#else
    (void)size;
    ::operator delete(data, kHeapAlignment);
#endif
}

}  // namespace brevant::orvanedata::impl::storage
