// Test-only probes of array bodies for the Python tests: use counts, new bodies and references by
// address. They trust any integer as a body address, so no installed package may hold them.
#include <Python.h>

#include <oxpy_capi.h>
#include <teldra/ArrayImpl.hpp>

#include <exception>
#include <vector>

namespace {

using brevant::orvanedata::ArrayType;
using Body = brevant::orvanedata::impl::ArrayImpl;

const OxPyCapiTable* gCapi = nullptr;

Body* bodyAtAddress(PyObject* address)
{
    void* p = PyLong_AsVoidPtr(address);
    if (!p && !PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "null body address");
    return static_cast<Body*>(p);
}

// The use count of a package array's body (as the array alone holds it) or of a body address.
PyObject* useCount(PyObject*, PyObject* arg)
{
    if (Body* shared = gCapi->getImplFromPyArray(arg)) {
        const unsigned long long count = shared->useCount() - 1;  // less the reference just taken
        shared->release();
        return PyLong_FromUnsignedLongLong(count);
    }
    if (!PyLong_Check(arg)) {
        PyErr_SetString(PyExc_TypeError, "expected a package array or a body address");
        return nullptr;
    }
    Body* body = bodyAtAddress(arg);
    return body ? PyLong_FromUnsignedLongLong(body->useCount()) : nullptr;
}

// The address of a new body (kind, dims) holding one reference.
PyObject* newBody(PyObject*, PyObject* args)
{
    int kind = 0;
    PyObject* dimsArg = nullptr;
    if (!PyArg_ParseTuple(args, "iO!:new_body", &kind, &PyTuple_Type, &dimsArg)) return nullptr;
    std::vector<size_t> dims;
    for (Py_ssize_t k = 0; k < PyTuple_Size(dimsArg); ++k) {
        size_t d = PyLong_AsSize_t(PyTuple_GetItem(dimsArg, k));
        if (d == static_cast<size_t>(-1) && PyErr_Occurred()) return nullptr;
        dims.push_back(d);
    }
    try {
        return PyLong_FromVoidPtr(Body::create(static_cast<ArrayType>(kind), dims));
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
        return nullptr;
    }
}

PyObject* addRef(PyObject*, PyObject* address)
{
    Body* body = bodyAtAddress(address);
    if (!body) return nullptr;
    body->addRef();
    Py_RETURN_NONE;
}

PyObject* release(PyObject*, PyObject* address)
{
    Body* body = bodyAtAddress(address);
    if (!body) return nullptr;
    body->release();
    Py_RETURN_NONE;
}

PyMethodDef gFunctions[] = {
    {"use_count", useCount, METH_O, "Use count of a package array's body or of a body address."},
    {"new_body", newBody, METH_VARARGS, "Address of a new body (kind, dims) with one reference."},
    {"add_ref", addRef, METH_O, "Adds a reference to the body at an address."},
    {"release", release, METH_O, "Releases a reference to the body at an address."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef gModule = {
    PyModuleDef_HEAD_INIT, "oxpy_probes", "Test-only probes of array bodies.", -1, gFunctions,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_oxpy_probes()
{
    gCapi = static_cast<const OxPyCapiTable*>(PyCapsule_Import(OXPY_CAPSULE_NAME, 0));
    if (!gCapi) return nullptr;
    return PyModule_Create(&gModule);
}
