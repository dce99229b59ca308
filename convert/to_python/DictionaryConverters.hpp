// "dictionary" value objects to orvane.dictionary proxies, pair by pair from their Key and Value.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// Sets element i of keys to element i of values in dict, for every i in column-major order, each
// element converted as the element visitor converts it. Either side without a scalar converter
// fails at once with the lookup's TypeError, and values of another element count than keys with
// ValueError; an element the visitor refuses, or a key that cannot be hashed, fails with its own
// exception. Equal keys keep the later value. False with the exception set.
bool setDictionaryPairs(PyObject* dict, const Array& keys, const Array& values);

}  // namespace PythonOrvaneDataArray::detail
