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

PyTypeObject makeOrvaneObjectType() {
    PyTypeObject type{};
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);  // static type objects start with one reference
    type.tp_name = "orvane.object";
    type.tp_basicsize = sizeof(OrvaneObject);
    type.tp_itemsize = 0;
    type.tp_flags = 0;  // not even the default flags: the type cannot be subclassed
    type.tp_doc = "ORVANE object";
    type.tp_dealloc = orvaneObject_dealloc;
    return type;
}

}  // namespace

PyTypeObject orvaneObjectType = makeOrvaneObjectType();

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

bool PyOrvaneObject_Check(PyObject* obj) { return checkByName(obj, "orvane.object"); }

}  // namespace PythonOrvaneDataArray::detail
