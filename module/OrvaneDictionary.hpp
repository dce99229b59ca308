// The Python types orvane.dictionary (a mapping over a held dict) and orvane.dictionary_iter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>
#include <vector>

#include "module/support/ModuleType.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

// The payload of an orvane.dictionary. The held dict is its only Python reference, so a cyclic
// collector's traverse and clear need visit nothing else.
struct CppDictionaryWrapper {
    PyObject* dict = nullptr;  // owned; null only between internal creation and the maker's setting it
};

struct OrvaneDictionary {
    PyObject_HEAD
    CppDictionaryWrapper* wrapper;  // owned
};

// The walk over an orvane.dictionary's dict; the iterator object also keeps the dictionary alive,
// and with it the wrapper.
class CppDictionaryIter {
public:
    CppDictionaryIter(CppDictionaryWrapper* wrapper, Py_ssize_t initialSize) noexcept
        : wrapper_(wrapper), initialSize_(initialSize) {}

    // The next key (a new reference), or null with StopIteration set once the walk has ended (and
    // on every later call). A dict whose size has changed since the iterator was made ends the
    // walk with RuntimeError instead, for good.
    PyObject* increment();
    bool endReached() const noexcept { return endReached_; }

private:
    CppDictionaryWrapper* wrapper_;
    Py_ssize_t position_ = 0;
    Py_ssize_t initialSize_;
    bool endReached_ = false;
    bool sizeChanged_ = false;
};

struct OrvaneDictionaryIter {
    PyObject_HEAD
    CppDictionaryIter* iter;  // owned
    PyObject* dictionary;     // owned
};

extern PythonUtil::ModuleType orvaneDictionaryType;
extern PythonUtil::ModuleType orvaneDictionaryIter_Type;

// The constructor slot. With null arguments (the decoder's internal creation) it gives a
// dictionary without a dict, for the caller to set; null with the exception set on failure.
PyObject* orvaneDictionary_new_internal(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Whether obj is an orvane.dictionary: by its real type, never by its name, since only then does
// it carry the payload.
bool PyOrvaneDictionary_Check(PyObject* obj) noexcept;

// obj viewed as an orvane.dictionary; only for an object that PyOrvaneDictionary_Check accepts.
inline OrvaneDictionary* getOrvaneDictionaryFromPyObject(PyObject* obj) noexcept {
    return reinterpret_cast<OrvaneDictionary*>(obj);
}
// The held dict of such an object, borrowed; null when it has none.
inline PyObject* getOrvaneDictionaryAsPyObjectFromPyObject(PyObject* obj) noexcept {
    CppDictionaryWrapper* wrapper = getOrvaneDictionaryFromPyObject(obj)->wrapper;
    return wrapper != nullptr ? wrapper->dict : nullptr;
}
// Gives a dictionary made by internal creation its dict (a new reference, taken over).
void setOrvaneDictionaryDict(PyObject* obj, PyObject* dict) noexcept;

// The dict behind a source object. `dict` carries its ownership (owned: the receiver's to
// release); isSequence marks a list or tuple (or a subclass), which has no dict of its own.
struct DictSource {
    PythonUtil::PyObjectWithGuard dict;
    bool isSequence = false;
};

// An orvane.dictionary (by its real type) gives its held dict, borrowed (IndexError when it has
// none); an object whose type is named "UserDict" its "data" attribute, owned (TypeError when it
// has none); a list or tuple nothing, with isSequence; any other mapping itself, borrowed; anything
// else nothing and no error.
DictSource getDictPtr(PyObject* obj);

// The pairs of a dict in its order, each key and value held by a new reference: a walk over them
// stays valid whatever the code it runs does to the dict. Taking them runs no Python code.
using DictPairs = std::vector<std::pair<PythonUtil::PyObjectWithGuard, PythonUtil::PyObjectWithGuard>>;
DictPairs snapshotPairs(PyObject* dict);

// Equal sizes, and for every pair of a's dict b's dict has the key with a value of the same type
// (or a subtype) that compares equal. False with an exception pending when a comparison raised.
bool orvaneDictionaryObjectsAreEqual(OrvaneDictionary* a, OrvaneDictionary* b);

}  // namespace PythonOrvaneDataArray::detail
