// The orvane.dictionary and orvane.dictionary_iter type objects and their deallocation.
#include "module/OrvaneDictionary.hpp"

#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

void orvaneDictionary_dealloc(PyObject* self) {
    auto* dictionary = reinterpret_cast<OrvaneDictionary*>(self);
    if (dictionary->wrapper != nullptr) {
        PythonUtil::pyXDecRef(dictionary->wrapper->dict);
        delete dictionary->wrapper;
        dictionary->wrapper = nullptr;
    }
    PythonUtil::ModuleType::deallocate(self);
}

void orvaneDictionaryIter_delete(PyObject* self) {
    auto* iterator = reinterpret_cast<OrvaneDictionaryIter*>(self);
    delete iterator->iter;
    iterator->iter = nullptr;
    PythonUtil::pyXDecRef(iterator->dictionary);
    iterator->dictionary = nullptr;
    PythonUtil::ModuleType::deallocate(self);
}

}  // namespace

PythonUtil::ModuleType orvaneDictionaryType(
    "orvane.dictionary", sizeof(OrvaneDictionary), 0,
    {{Py_tp_dealloc, reinterpret_cast<void*>(orvaneDictionary_dealloc)},
     {Py_tp_doc, const_cast<char*>("ORVANE dictionary")}});
PythonUtil::ModuleType orvaneDictionaryIter_Type(
    "orvane.dictionary_iter", sizeof(OrvaneDictionaryIter), 0,
    {{Py_tp_dealloc, reinterpret_cast<void*>(orvaneDictionaryIter_delete)},
     {Py_tp_doc, const_cast<char*>("Internal iterator object")}});

}  // namespace PythonOrvaneDataArray::detail
