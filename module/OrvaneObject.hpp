// The Python type orvane.object: an ORVANE object array that no converter turns into Python values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "module/support/ModuleType.hpp"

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

extern PythonUtil::ModuleType orvaneObjectType;

// A new orvane.object (of type, made by its allocator) with an empty payload, or null with
// MemoryError set. The arguments are not read.
PyObject* orvaneObject_new_internal(PyTypeObject* type, PyObject* args, PyObject* kwargs);

}  // namespace PythonOrvaneDataArray::detail
