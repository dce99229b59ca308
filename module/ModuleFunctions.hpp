// The two functions of the tandrel module: Python values to parameters bytes, result bytes to values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace PythonOrvaneDataArray::detail {

// A tuple of call arguments to the bytes of a parameters message (keywords nargout, schema).
PyObject* py_to_serialized_str(PyObject* module, PyObject* args, PyObject* kwargs);

// The bytes of a result message to a list of outputs, or to the dict of its error (keyword schema).
PyObject* serialized_str_to_py(PyObject* module, PyObject* args, PyObject* kwargs);

}  // namespace PythonOrvaneDataArray::detail
