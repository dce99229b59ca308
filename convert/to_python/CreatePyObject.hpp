// Entry point of the array-to-Python direction.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "arraymodel/ArrayModel.hpp"

namespace PythonOrvaneDataArray {

// A new reference, or null with a Python exception set.
PyObject* createPyObject(const brevant::orvanedata::Array& array);

}  // namespace PythonOrvaneDataArray
