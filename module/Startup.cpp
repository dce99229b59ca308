// Start-up: the orvane package receives the proxy types; the array package lends its capsule.
#include "module/Startup.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdexcept>

#include "module/ErrorMessages.hpp"
#include "module/OrvaneDictionary.hpp"
#include "module/OrvaneObject.hpp"
#include "module/OxPyCapsule.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray {

namespace detail {

namespace {

// Relies on the interpreter lock, which serialises imports.
bool typesInitialized = false;

[[noreturn]] void fail(const char* const (&record)[2]) {
    throw std::runtime_error(formatMessage(record));
}

// Writes a pending exception to sys.stderr and clears it. PyErr_Print would end the process for a
// SystemExit, so that one is displayed without being handled.
void reportPendingException() {
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Print();
        return;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PythonUtil::PyObjectWithGuard typeGuard = PythonUtil::PyObjectWithGuard::steal(type);
    PythonUtil::PyObjectWithGuard valueGuard = PythonUtil::PyObjectWithGuard::steal(value);
    PythonUtil::PyObjectWithGuard tracebackGuard = PythonUtil::PyObjectWithGuard::steal(traceback);
    PyErr_Display(type, value, traceback);
    PyErr_Clear();
}

// Each addition hands the package a reference of its own, so adding a type again after an
// earlier attempt failed leaves its count as it was.
bool addType(PyObject* package, const char* name, PyTypeObject* type) {
    PyObject* object = reinterpret_cast<PyObject*>(type);
    Py_IncRef(object);
    if (PyModule_AddObject(package, name, object) < 0) {
        Py_DecRef(object);
        return false;
    }
    return true;
}

}  // namespace

void initOrvaneObjectTypes() {
    if (typesInitialized) return;

    PythonUtil::PyObjectWithGuard package =
        PythonUtil::PyObjectWithGuard::steal(PyImport_ImportModule("orvane"));
    if (PyErr_Occurred() != nullptr) {
        reportPendingException();
        fail(text::OrvaneNotInitialized);
    }
    if (!package) fail(text::OrvaneNotImported);

    if (PyType_Ready(&orvaneObjectType) < 0) fail(text::ObjectTypeNotReady);
    if (!addType(package.get(), "object", &orvaneObjectType)) fail(text::ObjectTypeNotAdded);
    if (PyType_Ready(&orvaneDictionaryType) < 0) fail(text::DictionaryTypeNotReady);
    if (!addType(package.get(), "dictionary", &orvaneDictionaryType)) {
        fail(text::DictionaryTypeNotAdded);
    }
    if (PyType_Ready(&orvaneDictionaryIter_Type) < 0) fail(text::DictionaryIterTypeNotReady);

    // Held for the life of the process.
    Py_IncRef(reinterpret_cast<PyObject*>(&orvaneObjectType));
    Py_IncRef(reinterpret_cast<PyObject*>(&orvaneDictionaryType));
    Py_IncRef(reinterpret_cast<PyObject*>(&orvaneDictionaryIter_Type));
    typesInitialized = true;
}

}  // namespace detail

void initPythonOrvaneDataArray() {
    detail::initOrvaneObjectTypes();
    PythonOxPyArray::initPythonOxPyArray();
}

}  // namespace PythonOrvaneDataArray
