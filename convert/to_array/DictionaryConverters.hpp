// Mappings to "dictionary" value objects, and the visitor that writes one converted value into
// element i of a typed keys, values or column array.
#pragma once

#include <cstddef>
#include <optional>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail {

// Converts one Python value and writes it into element `index` (column-major) of a target whose
// kind was chosen beforehand: a cell element takes the whole converted array, any other element
// the converted array's first element. The kinds other than DOUBLE, ORVANE_STRING and CELL are
// written only for values that come from a table (the options say so).
class ConvertKeyOrValueToOrvaneByRefVisitor {
public:
    struct RetType {
        std::optional<Array> array;  // the written target; empty when nothing was written
        size_t numElements = 0;      // the converted value's element count; 0 when nothing was written
    };

    // The value (borrowed: the caller holds it) is converted with createODA and the options when
    // the visitor is applied.
    ConvertKeyOrValueToOrvaneByRefVisitor(size_t index, PyObject* value, std::optional<Options> options) noexcept
        : index(index), value(value), options(std::move(options)) {}
    // The caller has converted the value already (a dictionary converts each value once, before it
    // knows the storage of its side); the visitor only writes it.
    ConvertKeyOrValueToOrvaneByRefVisitor(size_t index, Array converted, std::optional<Options> options) noexcept
        : index(index), options(std::move(options)), converted_(std::move(converted)) {}

    // One member per written element type; applyKeyOrValueVisitor picks it by the target's kind.
    // The target comes in as the only handle of its body and goes back in RetType::array, so that
    // writing element i of a long array never copies it.
    template <typename T>
    RetType operator()(brevant::orvanedata::TypedArray<T> target) const;

    size_t index;
    PyObject* value = nullptr;
    std::optional<Options> options;

private:
    // The converted value, valid, or empty with the converter's Python error set.
    std::optional<Array> convertedValue() const;
    void checkIndex(const Array& target) const;

    std::optional<Array> converted_;
};

// Writes through the visitor's member for the target's kind. CHAR, STRUCT, VALUE_OBJECT, handle
// and enumeration targets are refused with TypeError "unexpected type passed to visitor" (so are
// the table-only kinds outside a table) before anything is converted; a sparse target throws
// EArrayUnknownDataType with the kind's name, any other kind one with an empty name. An index past
// the target throws EArrayIndexOutOfRange. A converted value without elements writes nothing into a
// target other than a cell and gives {empty, 0} with no Python error; one of another kind than such a
// target throws the array library's error for a view of the wrong kind.
ConvertKeyOrValueToOrvaneByRefVisitor::RetType applyKeyOrValueVisitor(
    Array target, const ConvertKeyOrValueToOrvaneByRefVisitor& visitor);

// Whether lower <= kind <= upper, by kind code.
bool isWithinRangeInclusive(ArrayType kind, ArrayType lower, ArrayType upper) noexcept;
// DOUBLE to COMPLEX_UINT64.
bool isArithmeticType(ArrayType kind) noexcept;
// The two storage rules of a dictionary side, by the kind (and for SINGLE to COMPLEX_UINT64 the
// emptiness) of its first converted key or value: kept in a cell, and marked combined.
bool shouldBeStoredAsCell(const Array& array) noexcept;
bool shouldBeMarkedCombined(const Array& array) noexcept;

// Any mapping but a plain dict (which becomes a struct) to a 1-by-1 "dictionary" value object:
// orvane.dictionary proxies, ChainMap and UserDict (by name), dict subclasses and other mappings,
// and list or tuple subclasses that reach it (refused). Registered under "orvane.dictionary" and
// used for every mapping without a converter of its own. It holds no state: every conversion,
// nested or started while another runs, keeps its own.
class PyDictionaryToDictionary : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

}  // namespace PythonOrvaneDataArray::detail
