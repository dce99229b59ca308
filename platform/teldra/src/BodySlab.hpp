// Blocks for array bodies, carved from slabs owned by the thread that makes the bodies.
#pragma once

#include <cstddef>

namespace brevant::orvanedata::impl::storage {

// Bodies are small, alike in size and made and dropped by the million (one per number of a long
// cell): carving them from slabs spares the general allocator, whose per-block work and
// consolidation of freed small blocks dominate such conversions. Any thread may free a block; a
// slab goes back to the system once none of its blocks is in use and its thread has moved on.
class BodySlab {
public:
    // A block of `size` bytes (the size of one body), or of any size from the general allocator.
    static void* allocate(size_t size);
    static void free(void* block, size_t size) noexcept;
};

}  // namespace brevant::orvanedata::impl::storage
