// The checks both decoders make of an incoming array, so that both refuse the same arrays in the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sarnit/SerializationContext.hpp>
#include <teldra/ArrayImpl.hpp>

namespace brevant::orvanedata::protobuf::detail {

static_assert(sizeof(size_t) == sizeof(uint64_t), "dimensions travel as 64-bit values");

// The checks run once per array, so they are inline and only their refusals are not.
[[noreturn]] void refuseDepth(unsigned maxDepth);
[[noreturn]] void refuseKind(int32_t type);
[[noreturn]] void refuseOverflow(const char* what);
[[noreturn]] void refuseCount(size_t actual, size_t expected, const char* what);
[[noreturn]] void refuseDataSize(size_t size, size_t bytes);

inline void checkDepth(unsigned depth, unsigned maxDepth) {
    if (depth > maxDepth) refuseDepth(maxDepth);
}

inline size_t checkedProduct(size_t a, size_t b, const char* what) {
    size_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) refuseOverflow(what);
    return r;
}

// The product of the dimensions. The non-zero ones must multiply without overflow even beside a
// zero, as the array library requires of every shape.
inline size_t elementCount(const uint64_t* dims, size_t count, const char* what) {
    size_t n = 1;
    bool zero = false;
    for (size_t i = 0; i < count; ++i) {
        if (dims[i] == 0) zero = true;
        else n = checkedProduct(n, dims[i], what);
    }
    return zero ? 0 : n;
}

// Throws unless a repeated field holds as many entries as the dimensions need.
inline void expectCount(size_t actual, size_t expected, const char* what) {
    if (actual != expected) refuseCount(actual, expected, what);
}

void expectBooleans(const void* data, size_t size, const char* what);

// The byte count of the data of numel elements of kind, once `size` bytes are found to be just
// that (and, for logical arrays, to hold only 0 and 1).
inline size_t checkFlatData(ArrayType kind, size_t numel, const void* data, size_t size) {
    const size_t bytes = checkedProduct(numel, impl::ArrayImpl::elementSizeOf(kind), "the data size");
    if (size != bytes) refuseDataSize(size, bytes);
    if (kind == ArrayType::LOGICAL) expectBooleans(data, size, "data");
    return bytes;
}

// UTF-16LE bytes as units; an odd byte count is refused.
std::u16string readUnits(const void* data, size_t size);

// Struct field names: non-empty, ASCII, each once.
void checkFieldNames(const std::vector<std::string>& names);

// Sparse layout: the column starts first by their count alone, then (with columns + 1 starts) the
// whole layout against the row indices and the value bytes.
void checkSparseDims(const std::vector<size_t>& dims);
void checkColumnStartCount(size_t starts, size_t columns);
void checkSparseLayout(ArrayType kind, size_t rows, size_t columns, const uint64_t* rowIndices, size_t nnz,
                       const uint64_t* columnStarts, size_t dataSize, const void* data);

// Ordered, duplicate-free names: the order is that of their first appearance.
class NameCollector {
public:
    void add(std::string_view name);
    std::vector<std::string> take() { return std::move(names_); }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> names_;
};

// The property names of one list, each allowed once; the names must outlive the check.
class PropertyNameCheck {
public:
    void add(std::string_view name);

private:
    std::unordered_set<std::string_view> seen_;
};

}  // namespace brevant::orvanedata::protobuf::detail
