// Non-scalar numeric and logical arrays to the array package's own array objects.
#pragma once

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// The package object shares the array's body (no copy); it gets one reference of its own.
class ConvertODAToOxPyArray : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
    PyObject* toOxPyArray(const Array& array) const;
};

}  // namespace PythonOrvaneDataArray::detail
