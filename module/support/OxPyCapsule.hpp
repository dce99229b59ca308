// The array package's capsule table and its `double` type object, taken at start-up.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <oxpy_capi.h>

namespace PythonOxPyArray {

using OxPyCapsuleTable = OxPyCapiTable;

// Null until start-up has imported the capsule; every user tests it first.
extern OxPyCapsuleTable* oxpyCapsule;
// The package's `double` type, held for the life of the process.
extern PyObject* oxpyDouble;

// Imports the array package and its capsule and keeps `double`; throws std::runtime_error.
void initPythonOxPyArray();

// A new reference to package.name; throws std::runtime_error when it is missing.
PyObject* initTypeObject(PyObject* package, const char* name);

}  // namespace PythonOxPyArray
