// The module's own Python types, each defined once by its slots: a static type object in the full
// API build, a type made from its spec at start-up in the stable-ABI build (whose type struct is
// opaque). Everything that differs between the two lives in ModuleType.cpp.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <initializer_list>
#include <vector>

namespace PythonUtil {

class ModuleType {
public:
    // name: the dotted name the type reports ("orvane.object"). flags: Py_TPFLAGS_* beyond the
    // build's own; 0 gives a type that cannot be subclassed. slots: as for PyType_FromSpec (no
    // terminator needed). A type without Py_tp_new cannot be called.
    ModuleType(const char* name, size_t basicSize, unsigned int flags, std::initializer_list<PyType_Slot> slots);
    ModuleType(const ModuleType&) = delete;
    ModuleType& operator=(const ModuleType&) = delete;

    // Makes the type ready for use (once; later calls only report the first outcome). False with
    // the Python exception pending.
    bool ready() noexcept;

    // The type object; null before ready() succeeded. Borrowed: the module keeps it for the life
    // of the process.
    PyTypeObject* get() const noexcept { return type_; }
    PyObject* object() const noexcept { return reinterpret_cast<PyObject*>(type_); }
    // Whether obj's type is exactly this type (never a lookalike of the same name).
    bool isTypeOf(PyObject* obj) const noexcept { return obj != nullptr && type_ != nullptr && Py_TYPE(obj) == type_; }

    // A new, zero-filled instance (the payload fields null) of this type, or of any type through
    // its allocator; null with the exception pending.
    PyObject* allocate() const noexcept;
    static PyObject* allocate(PyTypeObject* type) noexcept;
    // Frees an instance whose payload has been released: the tp_dealloc of every module type ends
    // with it.
    static void deallocate(PyObject* self) noexcept;

private:
    const char* name_;
    size_t basicSize_;
    unsigned int flags_;
    std::vector<PyType_Slot> slots_;  // with the terminating {0, nullptr}
    PyTypeObject* type_ = nullptr;
#ifndef Py_LIMITED_API
    bool fill() noexcept;
    PyTypeObject static_{};
    PyMappingMethods mapping_{};
    PySequenceMethods sequence_{};
    PyNumberMethods number_{};
#endif
};

}  // namespace PythonUtil
