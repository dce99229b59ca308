// Start-up: the orvane package receives the proxy types; the array package lends its capsule.
#include "module/Startup.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdexcept>

#include "module/support/ErrorMessages.hpp"
#include "module/OrvaneDictionary.hpp"
#include "module/OrvaneObject.hpp"
#include "module/support/OxPyCapsule.hpp"
#include "module/support/PendingException.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray {

namespace detail {

namespace {

// Relies on the interpreter lock, which serialises imports.
bool typesInitialized = false;

[[noreturn]] void fail(const char* const (&record)[2]) {
    throw std::runtime_error(formatMessage(record));
}

// Each addition hands the package a reference of its own, so adding a type again after an
// earlier attempt failed leaves its count as it was.
bool addType(PyObject* package, const char* name, const PythonUtil::ModuleType& type) {
    PyObject* object = type.object();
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
        // Shown on sys.stderr, not obeyed: a SystemExit from the package must not end the process.
        PythonUtil::PendingException().display();
        fail(text::OrvaneNotInitialized);
    }
    if (!package) fail(text::OrvaneNotImported);

    if (!orvaneObjectType.ready()) fail(text::ObjectTypeNotReady);
    if (!addType(package.get(), "object", orvaneObjectType)) fail(text::ObjectTypeNotAdded);
    if (!orvaneDictionaryType.ready()) fail(text::DictionaryTypeNotReady);
    if (!addType(package.get(), "dictionary", orvaneDictionaryType)) fail(text::DictionaryTypeNotAdded);
    if (!orvaneDictionaryIter_Type.ready()) fail(text::DictionaryIterTypeNotReady);

    // Held for the life of the process.
    Py_IncRef(orvaneObjectType.object());
    Py_IncRef(orvaneDictionaryType.object());
    Py_IncRef(orvaneDictionaryIter_Type.object());
    typesInitialized = true;
}

}  // namespace detail

void initPythonOrvaneDataArray() {
    detail::initOrvaneObjectTypes();
    PythonOxPyArray::initPythonOxPyArray();
}

}  // namespace PythonOrvaneDataArray
