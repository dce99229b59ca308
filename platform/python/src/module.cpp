// The orvanemultidimarrayforpython module: its array types, its capsule and a few test probes.
#include "buffer_to_body.hpp"
#include "guarded.hpp"
#include "package_array.hpp"
#include "py_ref.hpp"

#include <oxpy_capi.h>

#include <vector>

namespace oxpy {

namespace {

// ---- capsule slots -----------------------------------------------------------------------------

PyObject* createPyArrayFromImpl(OxPyArrayBody* body)
{
    BodyPtr owned = BodyPtr::adopt(body);  // ours from here, whatever happens
    return guarded([&]() { return wrapBody(std::move(owned)); }, static_cast<PyObject*>(nullptr));
}

OxPyArrayBody* getImplFromPyArray(PyObject* obj)
{
    Body* body = packageArrayBody(obj);
    if (body) body->addRef();
    return body;
}

PyObject* createPyArrayFromBuffer(PyObject* obj, int* kind)
{
    if (!obj) {
        PyErr_SetString(PyExc_TypeError, "no object given");
        return nullptr;
    }
    return guarded(
        [&]() -> PyObject* {
            BodyPtr body = bodyFromBuffer(obj);
            if (!body) return nullptr;
            const ArrayType made = body->kind();
            PyObject* array = wrapBody(std::move(body));
            if (array && kind) *kind = static_cast<int>(made);
            return array;
        },
        static_cast<PyObject*>(nullptr));
}

void releasePyArray(PyObject* obj) { Py_XDECREF(obj); }

bool isBufferConvertible(PyObject* obj) { return obj && !PyUnicode_Check(obj) && PyObject_CheckBuffer(obj); }

OxPyCapiTable gTable = {
    createPyArrayFromImpl, getImplFromPyArray, createPyArrayFromBuffer, releasePyArray, isBufferConvertible,
};

// ---- probes for the package's own tests: body addresses and their use counts -----------------

Body* bodyAtAddress(PyObject* address)
{
    void* p = PyLong_AsVoidPtr(address);
    if (!p && !PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "null body address");
    return static_cast<Body*>(p);
}

PyObject* bodyUseCount(PyObject*, PyObject* arg)
{
    Body* body = packageArrayBody(arg);
    if (!body && PyLong_Check(arg)) body = bodyAtAddress(arg);
    else if (!body) PyErr_SetString(PyExc_TypeError, "expected a package array or a body address");
    if (!body) return nullptr;
    return PyLong_FromUnsignedLongLong(body->useCount());
}

PyObject* newBody(PyObject*, PyObject* args)
{
    int kind = 0;
    PyObject* dimsArg = nullptr;
    if (!PyArg_ParseTuple(args, "iO!:_new_body", &kind, &PyTuple_Type, &dimsArg)) return nullptr;
    std::vector<size_t> dims;
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(dimsArg); ++k) {
        size_t d = PyLong_AsSize_t(PyTuple_GET_ITEM(dimsArg, k));
        if (d == static_cast<size_t>(-1) && PyErr_Occurred()) return nullptr;
        dims.push_back(d);
    }
    return guarded(
        [&]() { return PyLong_FromVoidPtr(Body::create(static_cast<ArrayType>(kind), dims)); },
        static_cast<PyObject*>(nullptr));
}

PyObject* bodyAddRef(PyObject*, PyObject* address)
{
    Body* body = bodyAtAddress(address);
    if (!body) return nullptr;
    body->addRef();
    Py_RETURN_NONE;
}

PyObject* bodyRelease(PyObject*, PyObject* address)
{
    Body* body = bodyAtAddress(address);
    if (!body) return nullptr;
    body->release();
    Py_RETURN_NONE;
}

PyMethodDef gFunctions[] = {
    {"_body_use_count", bodyUseCount, METH_O, "Test probe: use count of an array's body or of a body address."},
    {"_new_body", newBody, METH_VARARGS, "Test probe: address of a new body (kind, dims) with one reference."},
    {"_body_add_ref", bodyAddRef, METH_O, "Test probe: adds a reference to the body at an address."},
    {"_body_release", bodyRelease, METH_O, "Test probe: releases a reference to the body at an address."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef gModule = {
    PyModuleDef_HEAD_INIT,
    "orvanemultidimarrayforpython",
    "Column-major numeric and logical arrays over the array library's bodies.",
    -1,
    gFunctions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace oxpy

PyMODINIT_FUNC PyInit_orvanemultidimarrayforpython()
{
    using oxpy::PyRef;
    PyRef module = PyRef::steal(PyModule_Create(&oxpy::gModule));
    if (!module || !oxpy::addPackageTypes(module.get())) return nullptr;
    PyRef capsule = PyRef::steal(PyCapsule_New(&oxpy::gTable, OXPY_CAPSULE_NAME, nullptr));
    if (!capsule || PyModule_AddObjectRef(module.get(), "_capi", capsule.get()) < 0) return nullptr;
    return module.release();
}
