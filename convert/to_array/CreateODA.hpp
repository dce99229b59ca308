// Entry points of the Python-to-array direction.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray {

// The top-level entry: createODA without options. Empty = failed, Python exception pending.
std::optional<brevant::orvanedata::Array> createOrvaneDataArray(PyObject* obj);

}  // namespace PythonOrvaneDataArray
