// Transparent huge pages for large buffers about to be written, where the system offers them.
#pragma once

#include <cstddef>

namespace PythonUtil {

// Buffers of this size or more are worth it, as numpy judges for its own large arrays.
inline constexpr size_t kHugePageThreshold = size_t{4} << 20;

// Asks for huge pages over the 2 MB-aligned interior of [data, data + size) of a buffer not yet
// written, so that the first write faults once per 2 MB instead of once per 4 KB page. Nothing
// happens for smaller buffers or where the system has no such pages.
void adviseHugePages(void* data, size_t size) noexcept;

}  // namespace PythonUtil
