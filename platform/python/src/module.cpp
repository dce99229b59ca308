// The orvanemultidimarrayforpython module: its array types and its capsule.
#include "buffer_to_body.hpp"
#include "guarded.hpp"
#include "package_array.hpp"
#include "py_ref.hpp"

#include <oxpy_capi.h>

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

PyModuleDef gModule = {
    PyModuleDef_HEAD_INIT,
    "orvanemultidimarrayforpython",
    "Column-major numeric and logical arrays over the array library's bodies.",
    -1,
    nullptr,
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
