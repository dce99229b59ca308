// The few numpy and pandas calls of the table conversions, both ways, made without format strings
// (which the stable-ABI build cannot call).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <initializer_list>
#include <string>

#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail::table_calls {

using PythonUtil::PyObjectWithGuard;

// function(*args, **kwargs). Empty with the exception set; a null function or argument (whose
// maker has set the exception) gives empty without a call.
PyObjectWithGuard call(PyObject* function, std::initializer_list<PyObject*> args, PyObject* kwargs = nullptr);

// obj.name(*args, **kwargs), with the interpreter's own exceptions.
PyObjectWithGuard callMethod(PyObject* obj, const char* name, std::initializer_list<PyObject*> args = {},
                             PyObject* kwargs = nullptr);

// {key: value}; empty with the exception set (also for a null value).
PyObjectWithGuard keywords(const char* key, PyObject* value);

// New references to a str and an int.
PyObjectWithGuard text(const char* value);
PyObjectWithGuard size(size_t value);

// numpy's array of a column's items: arrayFunction(data) (numpy.array). Where numpy would make texts
// of items that are not all texts (1.5, "a", 2 give "1.5", "a", "2"; lists are looked into), the
// items stay themselves in an array of dtype object. Empty with the exception set.
PyObjectWithGuard arrayOfItems(PyObject* arrayFunction, PyObject* data);

// A str of UTF-16 units, every character kept (an unpaired surrogate is a UnicodeDecodeError).
PyObjectWithGuard utf16Text(const std::u16string& value);

}  // namespace PythonOrvaneDataArray::detail::table_calls
