// Huge-page advice for the interior of a large buffer (Linux's madvise; nothing elsewhere).
#include "module/support/HugePages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace PythonUtil {

void adviseHugePages(void* data, size_t size) noexcept {
#if defined(__linux__)
    if (data == nullptr || size < kHugePageThreshold) return;
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + size) & ~(kHugePage - 1);
    // Refused where transparent huge pages are off; the buffer works all the same.
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace PythonUtil
