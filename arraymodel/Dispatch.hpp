// Dispatch of an operation by an array's kind (typed views) or by a kind value (element types).
#pragma once

#include "arraymodel/ArrayType.hpp"
#include "arraymodel/Exception.hpp"
#include "arraymodel/TypedArray.hpp"

#include <complex>
#include <cstdint>
#include <string>
#include <utility>

namespace brevant::orvanedata {

// Calls the visitor's operation for the typed view of the array's kind (kinds 1 to 25, 27 to 29).
// Sparse kinds throw EArrayUnknownDataType with their type name, every other kind with an empty one.
template <typename Visitor>
decltype(auto) apply_visitor(const Array& array, Visitor&& visitor) {
    switch (array.getType()) {
        case ArrayType::LOGICAL: return visitor(TypedArray<bool>(array));
        case ArrayType::CHAR: return visitor(CharArray(array));
        case ArrayType::ORVANE_STRING: return visitor(TypedArray<optional<std::u16string>>(array));
        case ArrayType::DOUBLE: return visitor(TypedArray<double>(array));
        case ArrayType::SINGLE: return visitor(TypedArray<float>(array));
        case ArrayType::INT8: return visitor(TypedArray<int8_t>(array));
        case ArrayType::UINT8: return visitor(TypedArray<uint8_t>(array));
        case ArrayType::INT16: return visitor(TypedArray<int16_t>(array));
        case ArrayType::UINT16: return visitor(TypedArray<uint16_t>(array));
        case ArrayType::INT32: return visitor(TypedArray<int32_t>(array));
        case ArrayType::UINT32: return visitor(TypedArray<uint32_t>(array));
        case ArrayType::INT64: return visitor(TypedArray<int64_t>(array));
        case ArrayType::UINT64: return visitor(TypedArray<uint64_t>(array));
        case ArrayType::COMPLEX_DOUBLE: return visitor(TypedArray<std::complex<double>>(array));
        case ArrayType::COMPLEX_SINGLE: return visitor(TypedArray<std::complex<float>>(array));
        case ArrayType::COMPLEX_INT8: return visitor(TypedArray<std::complex<int8_t>>(array));
        case ArrayType::COMPLEX_UINT8: return visitor(TypedArray<std::complex<uint8_t>>(array));
        case ArrayType::COMPLEX_INT16: return visitor(TypedArray<std::complex<int16_t>>(array));
        case ArrayType::COMPLEX_UINT16: return visitor(TypedArray<std::complex<uint16_t>>(array));
        case ArrayType::COMPLEX_INT32: return visitor(TypedArray<std::complex<int32_t>>(array));
        case ArrayType::COMPLEX_UINT32: return visitor(TypedArray<std::complex<uint32_t>>(array));
        case ArrayType::COMPLEX_INT64: return visitor(TypedArray<std::complex<int64_t>>(array));
        case ArrayType::COMPLEX_UINT64: return visitor(TypedArray<std::complex<uint64_t>>(array));
        case ArrayType::CELL: return visitor(TypedArray<Array>(array));
        case ArrayType::STRUCT: return visitor(StructArray(array));
        case ArrayType::VALUE_OBJECT: return visitor(ValueObjectArray(array));
        case ArrayType::HANDLE_OBJECT_REF: return visitor(TypedArray<HandleObjectRef>(array));
        case ArrayType::ENUM: return visitor(EnumArray(array));
        default: throw EArrayUnknownDataType(sparseTypeName(array.getType()));
    }
}

// Calls visitor.operator()<T>() for the element type T of kinds 1 to 29 (kind 26 gives OpaqueElement).
// Kind 0 and every value above 29, the sparse kinds included, throw EArrayUnknownDataType with an
// empty name.
template <typename Visitor>
decltype(auto) apply_datatype_visitor(ArrayType kind, Visitor&& visitor) {
    switch (static_cast<int32_t>(kind)) {
        case 1: return visitor.template operator()<bool>();
        case 2: return visitor.template operator()<char16_t>();
        case 3: return visitor.template operator()<optional<std::u16string>>();
        case 4: return visitor.template operator()<double>();
        case 5: return visitor.template operator()<float>();
        case 6: return visitor.template operator()<int8_t>();
        case 7: return visitor.template operator()<uint8_t>();
        case 8: return visitor.template operator()<int16_t>();
        case 9: return visitor.template operator()<uint16_t>();
        case 10: return visitor.template operator()<int32_t>();
        case 11: return visitor.template operator()<uint32_t>();
        case 12: return visitor.template operator()<int64_t>();
        case 13: return visitor.template operator()<uint64_t>();
        case 14: return visitor.template operator()<std::complex<double>>();
        case 15: return visitor.template operator()<std::complex<float>>();
        case 16: return visitor.template operator()<std::complex<int8_t>>();
        case 17: return visitor.template operator()<std::complex<uint8_t>>();
        case 18: return visitor.template operator()<std::complex<int16_t>>();
        case 19: return visitor.template operator()<std::complex<uint16_t>>();
        case 20: return visitor.template operator()<std::complex<int32_t>>();
        case 21: return visitor.template operator()<std::complex<uint32_t>>();
        case 22: return visitor.template operator()<std::complex<int64_t>>();
        case 23: return visitor.template operator()<std::complex<uint64_t>>();
        case 24: return visitor.template operator()<Array>();
        case 25: return visitor.template operator()<StructElement>();
        case 26: return visitor.template operator()<OpaqueElement>();
        case 27: return visitor.template operator()<ValueObject>();
        case 28: return visitor.template operator()<HandleObjectRef>();
        case 29: return visitor.template operator()<Enumeration>();
        default: throw EArrayUnknownDataType(std::string());
    }
}

}  // namespace brevant::orvanedata

namespace orvane {
namespace data = brevant::orvanedata;
}
