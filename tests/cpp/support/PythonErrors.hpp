// The pending Python exception as text, for the tests that drive the module's code directly.
#pragma once

#include <Python.h>

#include <string>

#include "module/support/PendingException.hpp"
#include "module/support/PythonUtil.hpp"

namespace tandrel_test {

// The pending exception as "TypeName: text", cleared; "none" when nothing is pending.
inline std::string takeError() {
    using PythonUtil::PyObjectWithGuard;
    PythonUtil::PendingException pending;
    if (!pending) return "none";
    PyObjectWithGuard name = PyObjectWithGuard::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(pending.value())), "__name__"));
    PyObjectWithGuard text = PyObjectWithGuard::steal(PyObject_Str(pending.value()));
    const char* nameText = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
    const char* valueText = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    PyErr_Clear();
    return std::string(nameText != nullptr ? nameText : "?") + ": " + (valueText != nullptr ? valueText : "");
}

}  // namespace tandrel_test
