// The checks both decoders make of an incoming array, with their error texts.
#include "ArrayChecks.hpp"

#include "ArrayMessages.hpp"

#include <algorithm>
#include <cstring>

namespace brevant::orvanedata::protobuf::detail {

namespace {

using Malformed = MalformedArrayMessage;

// Refuses malformed arrays by throwing MalformedArrayMessage with the numbers that disagree or the
// name at fault. The refuse functions are the throwing ends of the inline checks in the header,
// while the others test and throw by themselves. Sparse checks build on each other: the start
// count must be confirmed before the layout check, which indexes by column without bounds of its
// own. The two name classes remember what they have seen between calls.
std::string str(size_t n) { return std::to_string(n); }

}  // namespace

void refuseDepth(unsigned maxDepth) { throw Malformed("arrays nested deeper than " + str(maxDepth) + " levels"); }

void refuseKind(int32_t type) { throw Malformed("unknown array type " + std::to_string(type)); }

void refuseOverflow(const char* what) { throw Malformed(std::string(what) + " overflows"); }

void refuseCount(size_t actual, size_t expected, const char* what) {
    throw Malformed(std::string(what) + " holds " + str(actual) + " entries where the dimensions need " +
                    str(expected));
}

void refuseDataSize(size_t size, size_t bytes) {
    throw Malformed("data holds " + str(size) + " bytes where the dimensions need " + str(bytes));
}

void expectBooleans(const void* data, size_t size, const char* what) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::any_of(bytes, bytes + size, [](unsigned char c) { return c > 1; }))
        throw Malformed(std::string(what) + " holds a logical value other than 0 or 1");
}

std::u16string readUnits(const void* data, size_t size) {
    if (size % sizeof(char16_t) != 0) throw Malformed("a UTF-16LE text has an odd number of bytes");
    std::u16string text(size / sizeof(char16_t), u'\0');
    // An empty text may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0) std::memcpy(text.data(), data, size);
    return text;
}

void checkFieldNames(const std::vector<std::string>& names) {
    // A few names, the common case, are compared with each other rather than hashed.
    constexpr size_t kFew = 16;
    std::unordered_set<std::string_view> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()) throw Malformed("a struct field name is empty");
        // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison
        // without the cast.
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }))
            throw Malformed("struct field name is not ASCII");
        // The short search covers only the names before i, so reaching begin + i means no match;
        // 16 names cost at most 120 comparisons.
        const bool repeated = names.size() <= kFew ? std::find(names.begin(), names.begin() + i, name) != names.begin() + i
                                                   : !seen.insert(name).second;
        if (repeated) throw Malformed("struct field name \"" + name + "\" appears twice");
    }
}

void checkSparseDims(const std::vector<size_t>& dims) {
    if (dims.size() != 2) throw Malformed("a sparse array needs exactly two dimensions");
}

void checkColumnStartCount(size_t starts, size_t columns) {
    // Zero is ruled out first because starts - 1 would wrap around to the largest size_t.
    if (starts == 0 || starts - 1 != columns)
        throw Malformed("column_starts holds " + str(starts) + " entries for " + str(columns) + " columns");
}

void checkSparseLayout(ArrayType kind, size_t rows, size_t columns, const uint64_t* rowIndices, size_t nnz,
                       const uint64_t* starts, size_t dataSize, const void* data) {
    if (starts[0] != 0 || starts[columns] != nnz)
        throw Malformed("column_starts does not span the " + str(nnz) + " row indices");
    for (size_t c = 0; c < columns; ++c) {
        const uint64_t begin = starts[c], end = starts[c + 1];
        // The bound on end must precede the inner loop: starts 0, 5, 2 with two row indices pass
        // the span test, yet column 0 would read up to index 4.
        if (end < begin || end > nnz) throw Malformed("column_starts is not ascending");
        for (uint64_t k = begin; k < end; ++k) {
            const uint64_t row = rowIndices[k];
            if (row >= rows) throw Malformed("a row index lies outside the rows");
            // The comparison restarts with each column: starts 0, 2, 3 with rows 0, 2, 1 are
            // valid, since the 1 opens column 1.
            if (k > begin && row <= rowIndices[k - 1])
                throw Malformed("row indices within a column are not strictly ascending");
        }
    }
    const size_t bytes = checkedProduct(nnz, sparseValueSize(kind), "the sparse data size");
    if (dataSize != bytes)
        throw Malformed("sparse data holds " + str(dataSize) + " bytes where " + str(nnz) + " non-zeros need " +
                        str(bytes));
    if (kind == ArrayType::SPARSE_LOGICAL) expectBooleans(data, dataSize, "sparse data");
}

void NameCollector::add(std::string_view name) {
    // Adding b, a, b leaves b, a. The set keeps its names after take, so one collector serves one
    // list.
    if (seen_.emplace(name).second) names_.emplace_back(name);
}

void PropertyNameCheck::add(std::string_view name) {
    if (!seen_.insert(name).second) throw Malformed("property \"" + std::string(name) + "\" appears twice");
}

}  // namespace brevant::orvanedata::protobuf::detail
