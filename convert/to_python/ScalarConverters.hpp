// Numeric, logical, char and string arrays to Python numbers, booleans, texts and lists of texts.
#pragma once

#include <complex>
#include <cstdint>
#include <type_traits>
#include <string>

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// Whether an element type is one of the std::complex forms.
template <typename T> struct IsComplexValue : std::false_type {};
template <typename T> struct IsComplexValue<std::complex<T>> : std::true_type {};

// True for the complex kinds, COMPLEX_DOUBLE to COMPLEX_UINT64.
bool isArrayComplex(const Array& array);

// One value as its Python number (bool, int or float).
template <typename T>
PyObject* convertNumericElem(T value);

// The first element of an array of T's real or complex kind: int, float or complex.
template <typename T>
PyObject* convertRealOrComplexFirstElement(const Array& array);

// UTF-16 units to a str, strictly, in the machine's byte order: a leading U+FEFF or U+FFFE is a
// character of the text, not a byte-order mark.
PyObject* utf16ToPyStr(const char16_t* units, size_t count);
// The same for units that lie unaligned among other bytes (2 * count of them).
PyObject* utf16BytesToPyStr(const unsigned char* bytes, size_t count);

template <typename T>
class FirstElementToPy : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override { return convertRealOrComplexFirstElement<T>(array); }
};

using Int8ToPyLong = FirstElementToPy<int8_t>;
using Uint8ToPyLong = FirstElementToPy<uint8_t>;
using Int16ToPyLong = FirstElementToPy<int16_t>;
using Uint16ToPyLong = FirstElementToPy<uint16_t>;
using Int32ToPyLong = FirstElementToPy<int32_t>;
using Uint32ToPyLong = FirstElementToPy<uint32_t>;
using Int64ToPyLong = FirstElementToPy<int64_t>;
using Uint64ToPyLong = FirstElementToPy<uint64_t>;
using DoubleToPyFloat = FirstElementToPy<double>;
using SingleToPyFloat = FirstElementToPy<float>;

class LogicalToPyBool : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
};

// A 1-by-N or M-by-1 char array (any extent 0 included) as one str.
class CharToPyStr : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
};

// Element `index` of a string array as a str, or None when it is missing.
class OvStringToPyStr : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
    PyObject* convert(const std::u16string& text) const;
    void setIndex(size_t index) noexcept { index_ = index; }

private:
    size_t index_ = 0;
};

// A 1-by-N or M-by-1 string array as a list of str and None.
class OvStringToPyList : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
};

// Whether dims describe a row or a column: at most two dimensions, not both above 1.
bool isVectorShape(const std::vector<size_t>& dims);

}  // namespace PythonOrvaneDataArray::detail
