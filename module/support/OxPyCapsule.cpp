// Imports the array package, its capsule table and its `double` type at start-up.
#include "module/support/OxPyCapsule.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "module/support/ErrorMessages.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOxPyArray {

namespace msg = PythonOrvaneDataArray::detail;
using PythonUtil::PyObjectWithGuard;

OxPyCapsuleTable* oxpyCapsule = nullptr;
PyObject* oxpyDouble = nullptr;

namespace {

// The import failure text: the header, a newline, then every non-empty text entry of sys.path on
// a line of its own.
std::string describeMissingPackage() {
    std::string text = msg::formatMessage(msg::text::ArrayPackageNotImported);
    text += '\n';
    PyObject* path = PySys_GetObject("path");  // borrowed; null (no error) when absent
    if (path == nullptr || !PyList_Check(path)) return text;
    const Py_ssize_t size = PyList_Size(path);
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObjectWithGuard entry = PyObjectWithGuard::steal(PySequence_GetItem(path, i));
        if (!entry) {
            PyErr_Clear();
            continue;
        }
        if (!PyUnicode_Check(entry.get())) continue;
        Py_ssize_t length = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(entry.get(), &length);
        if (utf8 == nullptr) {
            PyErr_Clear();
            continue;
        }
        if (length == 0) continue;
        text.append(utf8, static_cast<size_t>(length));
        text += '\n';
    }
    return text;
}

}  // namespace

PyObject* initTypeObject(PyObject* package, const char* name) {
    PyObjectWithGuard type = PythonUtil::PyObjectGuardGetter::getAttrString(package, name, true);
    if (!type) {
        throw std::runtime_error(msg::formatMessage(msg::text::TypeObjectNotRetrieved, name));
    }
    return type.release();
}

void initPythonOxPyArray() {
    PyObjectWithGuard package =
        PyObjectWithGuard::steal(PyImport_ImportModule("orvanemultidimarrayforpython"));
    if (!package) {
        PyErr_Clear();  // the start-up failure below replaces the import's own error
        throw std::runtime_error(describeMissingPackage());
    }

    oxpyCapsule = static_cast<OxPyCapsuleTable*>(PyCapsule_Import(OXPY_CAPSULE_NAME, 0));
    if (oxpyCapsule == nullptr) {
        throw std::runtime_error(msg::formatMessage(msg::text::CapsuleNotImported));
    }

    PyObject* doubleType = initTypeObject(package.get(), "double");
    // A repeated start-up replaces the reference it took before instead of leaking it.
    PythonUtil::pyXDecRef(std::exchange(oxpyDouble, doubleType));
}

}  // namespace PythonOxPyArray
