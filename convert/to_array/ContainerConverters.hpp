// Python containers to cell arrays and dicts to structs, one converted array per element.
#pragma once

#include <optional>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail {

// Every container converts its elements with no options, so a str inside one is always a char row.

// A list of n items to a 1-by-n cell; a list holding itself is refused.
class PyListToCell : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// A tuple of n items to a 1-by-n cell.
class PyTupleToCell : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// A set of n items to a 1-by-n cell, in the order a copy of the set gives its items up; the
// caller's set is left as it was.
class PySetToCell : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// A dict with text keys to a 1-by-1 struct, one field per key in key order; every key is checked
// before any value is converted, and a dict holding itself as a value is refused.
class PyDictToStruct : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// Converts one element with its own converter and no options; empty (exception pending) unless
// the result is a valid array.
std::optional<Array> convertElement(PyObject* item);

}  // namespace PythonOrvaneDataArray::detail
