// Python scalars, texts and byte strings to one-element arrays, char rows and uint8 rows.
#pragma once

#include <optional>
#include <string>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail {

class PyFloatToDouble : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

class PyComplexToDouble : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// Outside the signed 64-bit range the interpreter's OverflowError is raised.
class PyIntToInt64 : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

class PyBoolToLogical : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// A char row, or a string scalar when the options ask for convertPyStrToString.
class PyStrToCharOrString : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
    // The str's UTF-16 units; empty with the interpreter's exception pending when it has none
    // (a lone surrogate) or obj is not a str; empty without an error for null.
    std::optional<std::u16string> convertToUstring(PyObject* obj);
};

class PyBytesToUint8 : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

class PyByteArrayToUint8 : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

class PyNoneToError : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// The UTF-16 text of a str, through a shared PyStrToCharOrString.
std::optional<std::u16string> convertPyStrToUstring(PyObject* obj);
// The same, narrowed to its ASCII units (every unit of 0x80 or above dropped).
std::optional<std::string> convertPyStrToString(PyObject* obj);

}  // namespace PythonOrvaneDataArray::detail
