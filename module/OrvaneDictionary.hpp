// The Python types orvane.dictionary (a mapping over a held dict) and orvane.dictionary_iter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/support/ModuleType.hpp"

namespace PythonOrvaneDataArray::detail {

// The payload of an orvane.dictionary: the held dict (an owned reference).
struct CppDictionaryWrapper {
    PyObject* dict = nullptr;
};

struct OrvaneDictionary {
    PyObject_HEAD
    CppDictionaryWrapper* wrapper;  // owned
};

// The walk over an orvane.dictionary; the iterator object also keeps the dictionary alive.
struct CppDictionaryIter {
    CppDictionaryWrapper* wrapper = nullptr;
    Py_ssize_t position = 0;
    bool endReached = false;
};

struct OrvaneDictionaryIter {
    PyObject_HEAD
    CppDictionaryIter* iter;  // owned
    PyObject* dictionary;     // owned
};

extern PythonUtil::ModuleType orvaneDictionaryType;
extern PythonUtil::ModuleType orvaneDictionaryIter_Type;

}  // namespace PythonOrvaneDataArray::detail
