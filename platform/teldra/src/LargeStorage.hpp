// Storage for large flat element data: 2 MB-aligned and backed by huge pages where the system allows.
#pragma once

#include <cstddef>

namespace brevant::orvanedata::impl::storage {

// Data this large is mapped on its own, so that it starts on a huge-page boundary and goes back
// to the system when freed: a copy into it then costs one fault per 2 MB rather than per 4 KB page.
inline constexpr size_t kLargeStorageBytes = size_t{4} << 20;

// size bytes (at least kLargeStorageBytes), 16-byte aligned at the least; throws std::bad_alloc.
unsigned char* allocateLarge(size_t size);
// Frees what allocateLarge(size) gave, with the same size.
void freeLarge(unsigned char* data, size_t size) noexcept;

}  // namespace brevant::orvanedata::impl::storage
