// The comparison slot shared by the proxy types: equality within the type, a TypeError otherwise.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>
#include <string>

#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

// The proxies compare only with their own kind, and only for (in)equality: any other object,
// None included, and every ordering raise TypeError rather than giving NotImplemented, so that no
// reflected or identity fallback can answer for them. isSameType must recognise the proxy by its
// real type before equal reads the other object's payload.
template <typename T>
PyObject* type_compare(T* self, PyObject* other, int op, const std::string& typeName,
                       const std::function<int(PyObject*)>& isSameType,
                       const std::function<bool(T*, T*)>& equal) {
    if (isSameType(other) != 1) return raiseError(PyExc_TypeError, CompareObjectOnly, typeName);
    switch (op) {
        case Py_EQ:
        case Py_NE: {
            const bool same = equal(self, reinterpret_cast<T*>(other));
            // An equality that compares held Python values fails with whatever their own
            // comparison raised.
            if (PyErr_Occurred() != nullptr) return raisedAlready();
            return PyBool_FromLong(same == (op == Py_EQ) ? 1 : 0);
        }
        case Py_LT:
            return raiseError(PyExc_TypeError, ObjectCantBeLessThan, typeName);
        case Py_LE:
            return raiseError(PyExc_TypeError, ObjectCantBeLessEqual, typeName);
        case Py_GT:
            return raiseError(PyExc_TypeError, ObjectCantBeGreaterThan, typeName);
        case Py_GE:
            return raiseError(PyExc_TypeError, ObjectCantBeGreaterEqual, typeName);
        default:
            Py_RETURN_NOTIMPLEMENTED;
    }
}

}  // namespace PythonOrvaneDataArray::detail
