// The keyword arguments of the two module functions: nargout and schema.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace PythonOrvaneDataArray::detail {

struct KeywordArguments {
    long nargout = 1;
    bool failed = false;  // a Python exception has been set
};

// Mode of parseKeywordArguments: which function the keywords belong to.
enum KeywordMode : int {
    ParamsKeywords = 0,  // py_to_serialized_str: nargout and schema
    ResultKeywords = 1,  // serialized_str_to_py: schema; everything else is ignored
};

KeywordArguments parseKeywordArguments(PyObject* kwargs, int mode);

}  // namespace PythonOrvaneDataArray::detail
