// Element kinds: the element type and typed view of each ArrayType, and the names of the sparse kinds.
#pragma once

#include "teldra/ArrayImpl.hpp"
#include "teldra/Reference.hpp"

#include <complex>
#include <cstdint>
#include <string>

namespace brevant::orvanedata {

// ArrayType itself is the library's enumeration (teldra/ArrayImpl.hpp), in this same namespace.

class StructElement;
class ValueObject;
class HandleObjectRef;
class Enumeration;
template <typename T> class TypedArray;
class CharArray;
class StructArray;
class ValueObjectArray;
class EnumArray;

// The bytes of one element of a flat kind (numeric, logical, char; complex counts both parts);
// 0 for kinds without flat storage.
inline size_t elementSizeOf(ArrayType kind) noexcept { return impl::ArrayImpl::elementSizeOf(kind); }

// One past the highest kind code: the size of a table indexed by kind.
inline constexpr size_t kArrayTypeCodes = static_cast<size_t>(ArrayType::SPARSE_COMPLEX_SINGLE) + 1;

// The element type that the dispatch by a kind value hands over for kind 26, which has no view.
struct OpaqueElement {};

// Element type -> kind: the library's own table for the types it stores, plus the object kinds.
template <typename T> struct GetArrayType { static constexpr ArrayType type = detail::ElementKindOf<T>::value; };
#define ARRAYMODEL_KIND(T, K) \
    template <> struct GetArrayType<T> { static constexpr ArrayType type = ArrayType::K; };
ARRAYMODEL_KIND(StructElement, STRUCT)
ARRAYMODEL_KIND(ValueObject, VALUE_OBJECT)
ARRAYMODEL_KIND(HandleObjectRef, HANDLE_OBJECT_REF)
ARRAYMODEL_KIND(Enumeration, ENUM)
#undef ARRAYMODEL_KIND
template <typename T> struct GetArrayType<const T> : GetArrayType<T> {};

// Kind -> element type and typed view, for the kinds that have a view (1 to 25, 27 to 29).
template <ArrayType K> struct ArrayTypeInfo;
#define ARRAYMODEL_INFO(K, T, V) \
    template <> struct ArrayTypeInfo<ArrayType::K> { using element_type = T; using view_type = V; };
ARRAYMODEL_INFO(LOGICAL, bool, TypedArray<bool>)
ARRAYMODEL_INFO(CHAR, char16_t, CharArray)
ARRAYMODEL_INFO(ORVANE_STRING, optional<std::u16string>, TypedArray<optional<std::u16string>>)
ARRAYMODEL_INFO(DOUBLE, double, TypedArray<double>)
ARRAYMODEL_INFO(SINGLE, float, TypedArray<float>)
ARRAYMODEL_INFO(INT8, int8_t, TypedArray<int8_t>)
ARRAYMODEL_INFO(UINT8, uint8_t, TypedArray<uint8_t>)
ARRAYMODEL_INFO(INT16, int16_t, TypedArray<int16_t>)
ARRAYMODEL_INFO(UINT16, uint16_t, TypedArray<uint16_t>)
ARRAYMODEL_INFO(INT32, int32_t, TypedArray<int32_t>)
ARRAYMODEL_INFO(UINT32, uint32_t, TypedArray<uint32_t>)
ARRAYMODEL_INFO(INT64, int64_t, TypedArray<int64_t>)
ARRAYMODEL_INFO(UINT64, uint64_t, TypedArray<uint64_t>)
ARRAYMODEL_INFO(COMPLEX_DOUBLE, std::complex<double>, TypedArray<std::complex<double>>)
ARRAYMODEL_INFO(COMPLEX_SINGLE, std::complex<float>, TypedArray<std::complex<float>>)
ARRAYMODEL_INFO(COMPLEX_INT8, std::complex<int8_t>, TypedArray<std::complex<int8_t>>)
ARRAYMODEL_INFO(COMPLEX_UINT8, std::complex<uint8_t>, TypedArray<std::complex<uint8_t>>)
ARRAYMODEL_INFO(COMPLEX_INT16, std::complex<int16_t>, TypedArray<std::complex<int16_t>>)
ARRAYMODEL_INFO(COMPLEX_UINT16, std::complex<uint16_t>, TypedArray<std::complex<uint16_t>>)
ARRAYMODEL_INFO(COMPLEX_INT32, std::complex<int32_t>, TypedArray<std::complex<int32_t>>)
ARRAYMODEL_INFO(COMPLEX_UINT32, std::complex<uint32_t>, TypedArray<std::complex<uint32_t>>)
ARRAYMODEL_INFO(COMPLEX_INT64, std::complex<int64_t>, TypedArray<std::complex<int64_t>>)
ARRAYMODEL_INFO(COMPLEX_UINT64, std::complex<uint64_t>, TypedArray<std::complex<uint64_t>>)
ARRAYMODEL_INFO(CELL, Array, TypedArray<Array>)
ARRAYMODEL_INFO(STRUCT, StructElement, StructArray)
ARRAYMODEL_INFO(VALUE_OBJECT, ValueObject, ValueObjectArray)
ARRAYMODEL_INFO(HANDLE_OBJECT_REF, HandleObjectRef, TypedArray<HandleObjectRef>)
ARRAYMODEL_INFO(ENUM, Enumeration, EnumArray)
#undef ARRAYMODEL_INFO

// The type name of a sparse kind ("SparseDouble", ...); empty for every other value.
inline const char* sparseTypeName(ArrayType kind) noexcept {
    switch (kind) {
        case ArrayType::SPARSE_LOGICAL: return "SparseLogical";
        case ArrayType::SPARSE_DOUBLE: return "SparseDouble";
        case ArrayType::SPARSE_COMPLEX_DOUBLE: return "SparseComplexDouble";
        case ArrayType::SPARSE_SINGLE: return "SparseSingle";
        case ArrayType::SPARSE_COMPLEX_SINGLE: return "SparseComplexSingle";
        default: return "";
    }
}

}  // namespace brevant::orvanedata

namespace orvane {
namespace data = brevant::orvanedata;
}
