// The Python type orvane.object: an ORVANE object array that no converter turns into Python values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <vector>

#include <teldra/ArrayImpl.hpp>

namespace PythonOrvaneDataArray::detail {

// The payload of an orvane.object: the whole array and, once every dimension has been indexed,
// the selected element.
struct OrvaneObjectData {
    brevant::orvanedata::Array array;
    brevant::orvanedata::Array element;
    brevant::orvanedata::ArrayType type = brevant::orvanedata::ArrayType::UNKNOWN;
    std::vector<size_t> dims;
    std::vector<size_t> indices;
    std::vector<size_t> remainingDims;
};

struct OrvaneObject {
    PyObject_HEAD
    OrvaneObjectData* data;  // owned
};

extern PyTypeObject orvaneObjectType;

// A new orvane.object with an empty payload, or null with MemoryError set.
PyObject* orvaneObject_new_internal(PyTypeObject* type, PyObject* args, PyObject* kwargs);

}  // namespace PythonOrvaneDataArray::detail
