// The orvane.object type object, its allocation and its deallocation.
#include "module/OrvaneObject.hpp"

#include <new>


namespace PythonOrvaneDataArray::detail {

namespace {

void orvaneObject_dealloc(PyObject* self) {
    auto* object = reinterpret_cast<OrvaneObject*>(self);
    delete object->data;
    object->data = nullptr;
    PythonUtil::ModuleType::deallocate(self);
}

}  // namespace

PythonUtil::ModuleType orvaneObjectType("orvane.object", sizeof(OrvaneObject), 0,
                                        {{Py_tp_dealloc, reinterpret_cast<void*>(orvaneObject_dealloc)},
                                         {Py_tp_doc, const_cast<char*>("ORVANE object")}});

PyObject* orvaneObject_new_internal(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) {
    PyObject* self = PythonUtil::ModuleType::allocate(type);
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
