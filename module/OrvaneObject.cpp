// The orvane.object type object, its allocation and its deallocation.
#include "module/OrvaneObject.hpp"

#include <new>

#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

void orvaneObject_dealloc(PyObject* self) {
    auto* object = reinterpret_cast<OrvaneObject*>(self);
    delete object->data;
    object->data = nullptr;
    Py_TYPE(self)->tp_free(self);
}

}  // namespace

PyTypeObject orvaneObjectType =
    PythonUtil::makeStaticType("orvane.object", sizeof(OrvaneObject), "ORVANE object", orvaneObject_dealloc);

PyObject* orvaneObject_new_internal(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* object = reinterpret_cast<OrvaneObject*>(self);
    object->data = new (std::nothrow) OrvaneObjectData();
    if (object->data == nullptr) {
        Py_DecRef(self);
        return PyErr_NoMemory();
    }
    return self;
}

}  // namespace PythonOrvaneDataArray::detail
