// Numeric, logical, char and string arrays to Python numbers, booleans, texts and lists of texts.
#include "convert/to_python/ScalarConverters.hpp"

#include <complex>
#include <cstring>
#include <type_traits>

#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

using brevant::orvanedata::TypedArray;
using brevant::orvanedata::optional;

PyObject* newNone() {
    Py_IncRef(Py_None);
    return Py_None;
}

// Element 0 of an array of E's kind, as its Python value. Read in place: this runs once per
// number of a cell, where a view's share of the body would cost two atomic updates.
template <typename E>
PyObject* convertFirstElement(const Array& array) {
    // Another kind is refused with the view's own error.
    const E* data = brevant::orvanedata::raw::flatData<E>(array);
    if (data == nullptr) return raiseError(PyExc_ValueError, ArrayIsEmpty);
    E value;
    std::memcpy(&value, data, sizeof(E));
    if constexpr (IsComplexValue<E>::value) {
        return PyComplex_FromDoubles(static_cast<double>(value.real()), static_cast<double>(value.imag()));
    } else {
        return convertNumericElem(value);
    }
}

using brevant::orvanedata::raw::dimensionsOf;
using brevant::orvanedata::raw::stringElements;

}  // namespace

template <typename T>
PyObject* convertNumericElem(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return PyBool_FromLong(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return PyFloat_FromDouble(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value));
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return PyLong_FromLongLong(static_cast<long long>(value));
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return PyLong_FromUnsignedLong(static_cast<unsigned long>(value));
    } else {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "no Python number for this element type");
        return PyLong_FromLong(static_cast<long>(value));
    }
}

template PyObject* convertNumericElem<bool>(bool);
template PyObject* convertNumericElem<int8_t>(int8_t);
template PyObject* convertNumericElem<uint8_t>(uint8_t);
template PyObject* convertNumericElem<int16_t>(int16_t);
template PyObject* convertNumericElem<uint16_t>(uint16_t);
template PyObject* convertNumericElem<int32_t>(int32_t);
template PyObject* convertNumericElem<uint32_t>(uint32_t);
template PyObject* convertNumericElem<int64_t>(int64_t);
template PyObject* convertNumericElem<uint64_t>(uint64_t);
template PyObject* convertNumericElem<double>(double);
template PyObject* convertNumericElem<float>(float);

bool isArrayComplex(const Array& array) {
    const auto kind = static_cast<int32_t>(array.getType());
    return kind >= static_cast<int32_t>(ArrayType::COMPLEX_DOUBLE) &&
           kind <= static_cast<int32_t>(ArrayType::COMPLEX_UINT64);
}

template <typename T>
PyObject* convertRealOrComplexFirstElement(const Array& array) {
    if (isArrayComplex(array)) return convertFirstElement<std::complex<T>>(array);
    return convertFirstElement<T>(array);
}

template PyObject* convertRealOrComplexFirstElement<int8_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<uint8_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<int16_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<uint16_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<int32_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<uint32_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<int64_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<uint64_t>(const Array&);
template PyObject* convertRealOrComplexFirstElement<double>(const Array&);
template PyObject* convertRealOrComplexFirstElement<float>(const Array&);

PyObject* utf16ToPyStr(const char16_t* units, size_t count) {
    return utf16BytesToPyStr(reinterpret_cast<const unsigned char*>(units), count);
}

PyObject* utf16BytesToPyStr(const unsigned char* bytes, size_t count) {
    // Short ASCII texts, the common case, skip the UTF-16 decoder's general machinery: narrowed
    // on the stack, they give the same str through the ASCII decoder.
    constexpr size_t kShort = 64;
    if (count != 0 && count <= kShort) {
        char narrow[kShort];
        size_t i = 0;
        for (; i < count; ++i) {
            char16_t unit;
            std::memcpy(&unit, bytes + i * sizeof unit, sizeof unit);
            if (unit >= 0x80) break;
            narrow[i] = static_cast<char>(unit);
        }
        if (i == count) return PyUnicode_DecodeASCII(narrow, static_cast<Py_ssize_t>(count), nullptr);
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    int byteOrder = 1;
#else
    int byteOrder = -1;
#endif
    static const char16_t none = 0;
    return PyUnicode_DecodeUTF16(count != 0 ? reinterpret_cast<const char*>(bytes) : reinterpret_cast<const char*>(&none),
                                 static_cast<Py_ssize_t>(count * sizeof(char16_t)), nullptr, &byteOrder);
}

bool isVectorShape(const std::vector<size_t>& dims) {
    return dims.size() <= 1 || (dims.size() == 2 && (dims[0] <= 1 || dims[1] <= 1));
}

PyObject* LogicalToPyBool::convert(const Array& array) const { return convertFirstElement<bool>(array); }

PyObject* CharToPyStr::convert(const Array& array) const {
    // Read in place, without a copy of the dimensions or a view's share: one of these runs per
    // text of a cell.
    if (!isVectorShape(dimensionsOf(array))) return raiseError(PyExc_ValueError, CharArrayFromOrvane);
    // Another kind is refused with the view's own error.
    const char16_t* units = brevant::orvanedata::raw::flatData<char16_t>(array);
    return utf16ToPyStr(units, array.getNumberOfElements());
}

PyObject* OvStringToPyStr::convert(const Array& array) const {
    const auto& elements = stringElements(array);
    if (index_ >= elements.size()) return raiseError(PyExc_ValueError, ArrayIsEmpty);
    const optional<std::u16string>& element = elements[index_];
    return element.has_value() ? convert(*element) : newNone();
}

PyObject* OvStringToPyStr::convert(const std::u16string& text) const {
    return utf16ToPyStr(text.data(), text.size());
}

PyObject* OvStringToPyList::convert(const Array& array) const {
    if (!isVectorShape(array.getDimensions())) return raiseError(PyExc_ValueError, StringArrayFromOrvane);
    const auto& elements = stringElements(array);
    PythonUtil::PyObjectWithGuard list =
        PythonUtil::PyObjectWithGuard::steal(PyList_New(static_cast<Py_ssize_t>(elements.size())));
    if (!list) return nullptr;
    const OvStringToPyStr text;
    for (size_t i = 0; i < elements.size(); ++i) {
        PyObject* item = elements[i].has_value() ? text.convert(*elements[i]) : newNone();
        if (item == nullptr) return nullptr;
        if (PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item) != 0) return nullptr;  // item stolen
    }
    return list.release();
}

}  // namespace PythonOrvaneDataArray::detail
