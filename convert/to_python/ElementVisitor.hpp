// One element of an array of any kind as the Python value a one-element array of that kind gives.
#pragma once

#include <complex>
#include <cstdint>
#include <string>

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// Made per element: converts element `index` (column-major) of the typed view it is applied to.
// Each case returns a new reference, or null with a Python exception set.
class ConvertElementToPythonVisitor {
public:
    using ConverterPtr = ConvertODAToPyObjectFactory::ConverterPtr;

    // The converter the caller chose for the whole array is kept by reference and must outlive
    // the visitor; no case needs it.
    ConvertElementToPythonVisitor(size_t index, const ConverterPtr& converter) noexcept
        : index(index), converter(converter) {}

    PyObject* operator()(const brevant::orvanedata::TypedArray<bool>& array) const;
    PyObject* operator()(const brevant::orvanedata::CharArray& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<brevant::orvanedata::optional<std::u16string>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<double>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<float>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<int8_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<uint8_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<int16_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<uint16_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<int32_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<uint32_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<int64_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<uint64_t>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<double>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<float>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<int8_t>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<uint8_t>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<int16_t>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<uint16_t>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<int32_t>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<uint32_t>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<int64_t>>& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<std::complex<uint64_t>>& array) const;
    // A cell element goes through the maps as it is: an empty one is not turned into [].
    PyObject* operator()(const brevant::orvanedata::TypedArray<Array>& array) const;
    // Structs and objects have no one-element Python value here: ValueError.
    PyObject* operator()(const brevant::orvanedata::StructArray& array) const;
    PyObject* operator()(const brevant::orvanedata::ValueObjectArray& array) const;
    PyObject* operator()(const brevant::orvanedata::TypedArray<brevant::orvanedata::HandleObjectRef>& array) const;
    PyObject* operator()(const brevant::orvanedata::EnumArray& array) const;

    size_t index;
    const ConverterPtr& converter;
};

// The visitor's case for the array's kind. Sparse kinds throw EArrayUnknownDataType with their
// name, kinds without a typed view (0, 26, unnamed numbers) with an empty one.
PyObject* applyElementVisitor(const Array& array, const ConvertElementToPythonVisitor& visitor);

}  // namespace PythonOrvaneDataArray::detail
