// The Python type orvane.object: an ORVANE object array that no converter turns into Python values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "module/support/ModuleType.hpp"
#include "quisset/Factories.hpp"

namespace PythonOrvaneDataArray::detail {

// The payload of an orvane.object: the whole array and, once every dimension has been indexed,
// the selected element. Indexing makes a new proxy that shares `array` and extends `indices`
// by one; `element` is then a 1-by-1 array of the whole array's kind and class holding the
// selected object, shared rather than copied.
struct OrvaneObjectData {
    brevant::orvanedata::Array array;
    brevant::orvanedata::Array element;
    brevant::orvanedata::ArrayType type = brevant::orvanedata::ArrayType::UNKNOWN;
    brevant::orvanedata::standalone::ClientArrayFactory factory;
    std::vector<size_t> dims;           // of the whole array
    std::vector<size_t> indices;        // one per dimension indexed so far
    std::vector<size_t> remainingDims;  // the dimensions after those; {1, 1} once all are indexed
};

struct OrvaneObject {
    PyObject_HEAD
    OrvaneObjectData* data;  // owned
};

extern PythonUtil::ModuleType orvaneObjectType;

// A new orvane.object (of type, made by its allocator; of orvaneObjectType when type is null)
// with an empty payload, or null with the exception set. The arguments are not read.
PyObject* orvaneObject_new_internal(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Whether obj is an orvane.object: by its real type, never by its name, since only then does it
// carry the payload.
bool PyOrvaneObject_Check(PyObject* obj) noexcept;

// The payload of an object that PyOrvaneObject_Check accepts (null for one being torn down).
inline OrvaneObjectData* orvaneObjectPayload(PyObject* obj) noexcept {
    return reinterpret_cast<OrvaneObject*>(obj)->data;
}

// Equal arrays and elements (by the array library's deep equality), equal index state, equal kind.
bool orvaneObjectsAreEqual(OrvaneObject* a, OrvaneObject* b);

}  // namespace PythonOrvaneDataArray::detail
