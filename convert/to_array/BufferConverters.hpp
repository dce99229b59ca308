// Package arrays, buffer-protocol objects and numpy arrays to arrays, through the array package's capsule.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail {

// The array package holds (or makes) the body; these converters only hand objects to its capsule.
class ConvertOxPyArray : public ConvertToOrvaneDataArray {
public:
    // The body of a package array as an array handle. The kind is informational: the body decides.
    static std::optional<Array> toODA(PyObject* obj, ArrayType kind);
    // The object's "_is_complex" as a truth value; empty with the exception pending when it cannot
    // be read or judged.
    static std::optional<bool> isComplex(PyObject* obj);
};

// A numeric package array: its body, whose kind is the real or the complex one of the type.
template <ArrayType Real, ArrayType Complex>
class OxPyNumericToKind : public ConvertOxPyArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>&) override {
        const std::optional<bool> complex = isComplex(obj);
        if (!complex) return std::nullopt;
        return toODA(obj, *complex ? Complex : Real);
    }
};

using OxPyDoubleToDouble = OxPyNumericToKind<ArrayType::DOUBLE, ArrayType::COMPLEX_DOUBLE>;
using OxPySingleToSingle = OxPyNumericToKind<ArrayType::SINGLE, ArrayType::COMPLEX_SINGLE>;
using OxPyInt8ToInt8 = OxPyNumericToKind<ArrayType::INT8, ArrayType::COMPLEX_INT8>;
using OxPyUint8ToUint8 = OxPyNumericToKind<ArrayType::UINT8, ArrayType::COMPLEX_UINT8>;
using OxPyInt16ToInt16 = OxPyNumericToKind<ArrayType::INT16, ArrayType::COMPLEX_INT16>;
using OxPyUint16ToUint16 = OxPyNumericToKind<ArrayType::UINT16, ArrayType::COMPLEX_UINT16>;
using OxPyInt32ToInt32 = OxPyNumericToKind<ArrayType::INT32, ArrayType::COMPLEX_INT32>;
using OxPyUint32ToUint32 = OxPyNumericToKind<ArrayType::UINT32, ArrayType::COMPLEX_UINT32>;
using OxPyInt64ToInt64 = OxPyNumericToKind<ArrayType::INT64, ArrayType::COMPLEX_INT64>;
using OxPyUint64ToUint64 = OxPyNumericToKind<ArrayType::UINT64, ArrayType::COMPLEX_UINT64>;

// Logical arrays have no complex form, so "_is_complex" is never read.
class OxPyLogicalToLogical : public ConvertOxPyArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// memoryview and every unregistered buffer exporter the capsule accepts.
class BufferProtocolObjectToBuffer : public ConvertOxPyArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// numpy.ndarray: the buffer path for every dtype but the date and time kinds.
class NumpyNDArrayObjectToBuffer : public ConvertOxPyArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// The package copies the buffer into a new body once (kind, shape and column-major order are its
// decision); the package object made for that is released before returning. Options are not read.
std::optional<Array> convertBufferToODA(PyObject* obj, const std::optional<Options>& options);

// The single-letter dtype kind of a numpy array ('f', 'M', ...); 0 with an exception pending.
char numPyDtypeKindAsChar(PyObject* obj);

struct FlattenedNumPyArrayInfo {
    PyObject* flattened = nullptr;  // new reference, owned by the caller: the column-major copy
    size_t numberOfElements = 0;
    std::vector<size_t> dims;  // one entry per numpy dimension
};

// The array's size and shape and a column-major one-dimensional copy of it; `flattened` null with
// an exception pending on failure.
FlattenedNumPyArrayInfo getFlattenedNumPyArrayInfo(PyObject* obj);

}  // namespace PythonOrvaneDataArray::detail
