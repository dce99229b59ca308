// The message converters behind SerializationContext, and the table of forms every converter shares.
#pragma once

#include <cstddef>
#include <vector>

#include "ORVANEArray.pb.h"
#include <teldra/ArrayImpl.hpp>

namespace brevant::orvanedata::protobuf::detail {

// How a kind is stored, so that both directions dispatch on one table.
enum class Form { Empty, Flat, Strings, Cell, Struct, ValueObject, Handles, Enumeration, Sparse, Opaque, Unknown };

// Kind 3 is tested before the range 1 to 23 because it lies inside it: kind 3 gives Strings, while
// 4 falls through to Flat. Negative kinds and those above 37 end in Unknown, which both directions
// refuse, so a new kind must get its form here first.
inline Form formOf(int32_t kind) noexcept {
    if (kind == 0) return Form::Empty;
    if (kind == 3) return Form::Strings;
    if (kind >= 1 && kind <= 23) return Form::Flat;
    switch (kind) {
        case 24: return Form::Cell;
        case 25: return Form::Struct;
        case 26: case 33: case 34: case 35: return Form::Opaque;
        case 27: return Form::ValueObject;
        case 28: return Form::Handles;
        case 29: return Form::Enumeration;
        case 30: case 31: case 32: case 36: case 37: return Form::Sparse;
        default: return Form::Unknown;
    }
}

size_t sparseValueSize(ArrayType kind) noexcept;

// Keeps no state but the limit. The depth travels as an argument through write, writeValueObject
// and writeProperties, which call each other for nested values.
class ArrayToMessage {
public:
    explicit ArrayToMessage(unsigned maxDepth) : maxDepth_(maxDepth) {}
    // Expects an empty `out`: repeated fields are appended to, so entries already there would stay
    // in front of the new ones.
    void write(const Array& array, ORVANE_Array& out, unsigned depth) const;

private:
    void writeValueObject(const impl::ArrayImpl& body, ORVANE_Array& out, unsigned depth) const;
    void writeProperties(const impl::PropertyList& list,
                         ::google::protobuf::RepeatedPtrField<Property>& out, unsigned depth) const;
    // The deepest level still accepted, with the outermost array at 0: a limit of 2 lets depths 0,
    // 1 and 2 through and refuses 3.
    unsigned maxDepth_;
};

// The reverse of ArrayToMessage. read picks a reader by form, and the readers for cells, structs
// and value objects call read again one level deeper.
class MessageToArray {
public:
    explicit MessageToArray(unsigned maxDepth) : maxDepth_(maxDepth) {}
    Array read(const ORVANE_Array& in, unsigned depth) const;

private:
    Array readFlat(const ORVANE_Array& in, ArrayType kind, std::vector<size_t> dims, size_t numel) const;
    static size_t checkFlatData(const ORVANE_Array& in, ArrayType kind, size_t numel);
    // Expects `bytes` to come from checkFlatData for the same message, since the copy itself
    // compares no lengths.
    static Array fillFlat(Array out, const ORVANE_Array& in, size_t bytes);
    Array readStrings(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const;
    Array readCell(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel, unsigned depth) const;
    Array readStruct(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel, unsigned depth) const;
    Array readValueObject(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel,
                          unsigned depth) const;
    Array readHandles(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const;
    Array readEnumeration(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const;
    Array readSparse(const ORVANE_Array& in, ArrayType kind, std::vector<size_t> dims) const;
    void readProperties(const ::google::protobuf::RepeatedPtrField<Property>& in,
                        impl::PropertyList& out, unsigned depth) const;
    unsigned maxDepth_;
};

}  // namespace brevant::orvanedata::protobuf::detail
