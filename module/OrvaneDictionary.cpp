// The orvane.dictionary and orvane.dictionary_iter type objects and their deallocation.
#include "module/OrvaneDictionary.hpp"

#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

void orvaneDictionary_dealloc(PyObject* self) {
    auto* dictionary = reinterpret_cast<OrvaneDictionary*>(self);
    if (dictionary->wrapper != nullptr) {
        PythonUtil::pyXDecRef(dictionary->wrapper->dict);
        delete dictionary->wrapper;
        dictionary->wrapper = nullptr;
    }
    Py_TYPE(self)->tp_free(self);
}

void orvaneDictionaryIter_delete(PyObject* self) {
    auto* iterator = reinterpret_cast<OrvaneDictionaryIter*>(self);
    delete iterator->iter;
    iterator->iter = nullptr;
    PythonUtil::pyXDecRef(iterator->dictionary);
    iterator->dictionary = nullptr;
    Py_TYPE(self)->tp_free(self);
}

PyTypeObject makeOrvaneDictionaryType() {
    PyTypeObject type{};
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);  // static type objects start with one reference
    type.tp_name = "orvane.dictionary";
    type.tp_basicsize = sizeof(OrvaneDictionary);
    type.tp_itemsize = 0;
    type.tp_flags = 0;  // not even the default flags: the type cannot be subclassed
    type.tp_doc = "ORVANE dictionary";
    type.tp_dealloc = orvaneDictionary_dealloc;
    return type;
}

PyTypeObject makeOrvaneDictionaryIterType() {
    PyTypeObject type{};
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);  // static type objects start with one reference
    type.tp_name = "orvane.dictionary_iter";
    type.tp_basicsize = sizeof(OrvaneDictionaryIter);
    type.tp_itemsize = 0;
    type.tp_flags = 0;
    type.tp_doc = "Internal iterator object";
    type.tp_dealloc = orvaneDictionaryIter_delete;
    return type;
}

}  // namespace

PyTypeObject orvaneDictionaryType = makeOrvaneDictionaryType();
PyTypeObject orvaneDictionaryIter_Type = makeOrvaneDictionaryIterType();

bool PyOrvaneDictionary_Check(PyObject* obj) { return checkByName(obj, "orvane.dictionary"); }

}  // namespace PythonOrvaneDataArray::detail
