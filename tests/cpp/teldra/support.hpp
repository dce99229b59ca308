// Small builders shared by the array library's tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "teldra/ArrayImpl.hpp"

namespace teldra_test {

using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;
using brevant::orvanedata::detail::IntrusivePtr;
using brevant::orvanedata::impl::ArrayImpl;
using brevant::orvanedata::impl::ClassInfoImpl;
using brevant::orvanedata::impl::ObjectImpl;
using brevant::orvanedata::impl::SparseData;

// Builds arrays by wrapping a freshly created body in an Array, then fills flat ones by copying
// raw bytes in and out. Writes go through mutableImpl and reads through getImpl, so reading never
// asks for a writable body. The byte offset comes from sizeof(T) alone, so T must be as wide as
// the kind's elements.
inline Array make(ArrayType kind, std::vector<size_t> dims) {
    return Array(ArrayImpl::create(kind, std::move(dims)));
}

template <typename T>
void put(Array& a, size_t i, T value) {
    std::memcpy(a.mutableImpl()->data() + i * sizeof(T), &value, sizeof(T));
}

template <typename T>
T get(const Array& a, size_t i) {
    T value;
    std::memcpy(&value, a.getImpl()->data() + i * sizeof(T), sizeof(T));
    return value;
}

// Gives a 1-by-n row: three values make dimensions {1, 3}.
template <typename T>
Array filled(ArrayType kind, std::vector<T> values) {
    Array a = make(kind, {1, values.size()});
    for (size_t i = 0; i < values.size(); ++i) put(a, i, values[i]);
    return a;
}

inline Array scalar(double v) { return filled<double>(ArrayType::DOUBLE, {v}); }

inline IntrusivePtr<ClassInfoImpl> classInfo(std::string name) {
    // adopt takes over the reference the new object starts with, so none is added here.
    return IntrusivePtr<ClassInfoImpl>::adopt(new ClassInfoImpl(std::move(name), {"a"}, {"p"}));
}

inline Array objects(std::string cls, std::vector<size_t> dims) {
    return Array(ArrayImpl::createValueObject(std::move(dims), classInfo(std::move(cls))));
}

inline Array sparse(ArrayType kind, std::vector<size_t> dims, std::vector<uint64_t> rows,
                    std::vector<uint64_t> starts, std::vector<unsigned char> data) {
    return Array(ArrayImpl::createSparse(kind, std::move(dims),
                                         SparseData{std::move(rows), std::move(starts), std::move(data)}));
}

template <typename T>
std::vector<unsigned char> bytesOf(std::vector<T> values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

}  // namespace teldra_test
