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

}  // namespace

PyTypeObject orvaneDictionaryType = PythonUtil::makeStaticType(
    "orvane.dictionary", sizeof(OrvaneDictionary), "ORVANE dictionary", orvaneDictionary_dealloc);
PyTypeObject orvaneDictionaryIter_Type = PythonUtil::makeStaticType(
    "orvane.dictionary_iter", sizeof(OrvaneDictionaryIter), "Internal iterator object", orvaneDictionaryIter_delete);

}  // namespace PythonOrvaneDataArray::detail
