// The package's Python facilities that the full API and the stable ABI (abi3) reach alike, so that one
// source serves every build; the type objects, made differently in each, are makeType's alone.
#pragma once

#include "py_ref.hpp"

// Headers of 3.12 treat None, True, False and NotImplemented as immortal and return them without a
// new reference, also for a stable-ABI target of 3.11, on which they are counted: such a module
// would free them. Below 3.12 they are returned with their reference, as the API promises.
#if defined(Py_LIMITED_API) && Py_LIMITED_API + 0 < 0x030C0000
#undef Py_RETURN_NONE
#undef Py_RETURN_TRUE
#undef Py_RETURN_FALSE
#undef Py_RETURN_NOTIMPLEMENTED
#define Py_RETURN_NONE return Py_NewRef(Py_None)
#define Py_RETURN_TRUE return Py_NewRef(Py_True)
#define Py_RETURN_FALSE return Py_NewRef(Py_False)
#define Py_RETURN_NOTIMPLEMENTED return Py_NewRef(Py_NotImplemented)
#endif

namespace oxpy {

// The type's __name__ for messages: a new str, or null with an exception set.
inline PyRef typeNameOf(PyObject* obj)
{
    return PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
}

// Whether the object's type fills a number slot (Py_nb_index, Py_nb_float, ...).
inline bool hasNumberSlot(PyObject* obj, int slot)
{
    return PyType_GetSlot(Py_TYPE(obj), slot) != nullptr;
}

// The parts of a complex value, taken the way complex() takes them (__complex__, then __float__,
// then __index__); false with an exception set.
inline bool complexParts(PyObject* obj, double& real, double& imag)
{
    PyRef value = PyComplex_Check(obj)
                      ? PyRef::borrow(obj)
                      : PyRef::steal(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PyComplex_Type),
                                                                  obj, nullptr));
    if (!value) return false;
    real = PyComplex_RealAsDouble(value.get());
    if (real == -1.0 && PyErr_Occurred()) return false;
    imag = PyComplex_ImagAsDouble(value.get());
    return !(imag == -1.0 && PyErr_Occurred());
}

}  // namespace oxpy
