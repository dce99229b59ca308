// Python scalars, texts and byte strings to one-element arrays, char rows and uint8 rows.
#include "convert/to_array/ScalarConverters.hpp"

#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

using brevant::orvanedata::ArrayFactory;

// A row of n elements of `kind` from n * element-size bytes.
Array rowOf(ArrayFactory& factory, ArrayType kind, const void* data, size_t count, size_t elementSize) {
    return factory.createArrayWithData(kind, {1, count}, data, count * elementSize);
}

// The UTF-16 encoding of a str: a byte-order mark, then the units in the machine's order.
PythonUtil::PyObjectWithGuard utf16Bytes(PyObject* obj) {
    return PythonUtil::PyObjectWithGuard::steal(PyUnicode_AsUTF16String(obj));
}

// Code points as the UTF-16 units the encoder gives them; false at a lone surrogate, which the
// encoder refuses (with its own error).
template <typename Point>
bool appendUtf16(const Point* points, size_t length, std::u16string& out) {
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const uint32_t c = points[i];
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return true;
}

// The UTF-16 units of a str read from its code points, without the encoder's bytes object; empty
// with nothing pending where the encoder is to answer.
std::optional<std::u16string> utf16OfCodePoints(PyObject* obj) {
    thread_local std::vector<uint32_t> scratch;
    PythonUtil::compat::CodePoints text;
    if (!PyUnicode_Check(obj) || !PythonUtil::compat::codePoints(obj, text, scratch)) return std::nullopt;
    std::u16string units;
    bool read = true;
    switch (text.width) {
        case 1: {
            const auto* points = static_cast<const uint8_t*>(text.data);
            units.assign(points, points + text.length);
            break;
        }
        case 2: read = appendUtf16(static_cast<const uint16_t*>(text.data), text.length, units); break;
        default: read = appendUtf16(static_cast<const uint32_t*>(text.data), text.length, units); break;
    }
    if (!read) return std::nullopt;
    return units;
}

}  // namespace

std::optional<Array> PyFloatToDouble::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyFloat_Check(obj)) return refuseUnsupportedType(obj);
    // Cannot fail for a float: the value is read as stored, NaN payloads and -0.0 included.
    return getFactory().createFlatScalar(PyFloat_AsDouble(obj));
}

std::optional<Array> PyComplexToDouble::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyComplex_Check(obj)) return refuseUnsupportedType(obj);
    const std::complex<double> value(PyComplex_RealAsDouble(obj), PyComplex_ImagAsDouble(obj));
    return getFactory().createFlatScalar(value);
}

std::optional<Array> PyIntToInt64::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyLong_Check(obj)) return refuseUnsupportedType(obj);
    // The overflow flag, not PyErr_Occurred, tells -1 from a failure: an exception left pending by
    // unrelated code must not fail a valid int.
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow != 0) {
        // Let the interpreter raise its own OverflowError for the value.
        PyErr_Clear();
        if (PyLong_AsLongLong(obj) != -1 || PyErr_Occurred() == nullptr) {
            return raiseError(PyExc_OverflowError, text::IntTooLarge);
        }
        return std::nullopt;
    }
    return getFactory().createFlatScalar(static_cast<int64_t>(value));
}

std::optional<Array> PyBoolToLogical::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyBool_Check(obj)) return refuseUnsupportedType(obj);
    const bool value = PyObject_IsTrue(obj) != 0;
    return getFactory().createFlatScalar(value);
}

std::optional<std::u16string> PyStrToCharOrString::convertToUstring(PyObject* obj) {
    if (obj == nullptr) return std::nullopt;
    if (std::optional<std::u16string> direct = utf16OfCodePoints(obj)) return direct;
    PythonUtil::PyObjectWithGuard bytes = utf16Bytes(obj);
    if (!bytes) return std::nullopt;
    const char* data = PyBytes_AsString(bytes.get());
    if (data == nullptr) return std::nullopt;
    const Py_ssize_t size = PyBytes_Size(bytes.get());
    if (size < 2) return std::u16string();
    // The first unit is the byte-order mark the encoder always writes; a U+FEFF of the text
    // itself follows it and is kept.
    std::u16string text(static_cast<size_t>(size - 2) / 2, u'\0');
    if (!text.empty()) std::memcpy(&text[0], data + 2, text.size() * sizeof(char16_t));
    return text;
}

std::optional<Array> PyStrToCharOrString::convert(PyObject* obj, const std::optional<Options>& options) {
    if (obj == nullptr) return std::nullopt;
    if (!PyUnicode_Check(obj)) return refuseUnsupportedType(obj);
    if (options.has_value() && options->getConvertPyStrToString()) {
        std::optional<std::u16string> text = convertToUstring(obj);
        if (!text) return std::nullopt;
        return getFactory().createStringScalar(std::move(*text));
    }
    // The char row is filled straight from the encoder's buffer, past its byte-order mark.
    PythonUtil::PyObjectWithGuard bytes = utf16Bytes(obj);
    if (!bytes) return std::nullopt;
    const char* data = PyBytes_AsString(bytes.get());
    if (data == nullptr) return std::nullopt;
    const Py_ssize_t size = PyBytes_Size(bytes.get());
    const size_t units = size < 2 ? 0 : static_cast<size_t>(size - 2) / 2;
    return rowOf(getFactory(), ArrayType::CHAR, units != 0 ? data + 2 : nullptr, units, sizeof(char16_t));
}

std::optional<Array> PyBytesToUint8::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyBytes_Check(obj)) return refuseUnsupportedType(obj);
    const char* data = PyBytes_AsString(obj);
    if (data == nullptr) return std::nullopt;
    const size_t size = static_cast<size_t>(PyBytes_Size(obj));
    return rowOf(getFactory(), ArrayType::UINT8, size != 0 ? data : nullptr, size, 1);
}

std::optional<Array> PyByteArrayToUint8::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyByteArray_Check(obj)) return refuseUnsupportedType(obj);
    const char* data = PyByteArray_AsString(obj);
    const size_t size = static_cast<size_t>(PyByteArray_Size(obj));
    if (data == nullptr && size != 0) return std::nullopt;
    return rowOf(getFactory(), ArrayType::UINT8, size != 0 ? data : nullptr, size, 1);
}

std::optional<Array> PyNoneToError::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (obj != Py_None) return refuseUnsupportedType(obj);
    return raiseError(PyExc_TypeError, NoneNotSupported);
}

std::optional<std::u16string> convertPyStrToUstring(PyObject* obj) {
    static PyStrToCharOrString converter;
    return converter.convertToUstring(obj);
}

std::optional<std::string> convertPyStrToString(PyObject* obj) {
    static PyStrToCharOrString converter;
    const std::optional<std::u16string> text = converter.convertToUstring(obj);
    if (!text) return std::nullopt;
    return PythonUtil::ustrToAsciiStr(*text);
}

}  // namespace PythonOrvaneDataArray::detail
