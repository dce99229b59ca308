// The orvane.dictionary type (construction, mapping slots, texts, comparison, methods) and its iterator.
#include "module/OrvaneDictionary.hpp"

#include <new>
#include <string>

#include "module/TypeCompare.hpp"
#include "module/support/ErrorBoundary.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

using PythonUtil::guarded;
using PythonUtil::NullMeans;
using PythonUtil::PyObjectWithGuard;

constexpr const char* kTypeDoc = "ORVANE dictionary";
constexpr const char* kIterDoc = "Internal iterator object";

// The held dict of a dictionary, borrowed; IndexError for one that has none (only a dictionary
// whose internal creation was never completed).
PyObject* heldDict(PyObject* self) {
    PyObject* dict = getOrvaneDictionaryAsPyObjectFromPyObject(self);
    if (dict == nullptr) return raiseError(PyExc_IndexError, UninitializedDictionary);
    return dict;
}

// A new dict with the pairs of a mapping: a dict (or subclass) is copied as it stores them, any
// other mapping is read through its keys() and item lookup. An object without keys() (a str, say)
// is no mapping to copy.
PyObjectWithGuard copyOfMapping(PyObject* mapping) {
    if (PyDict_Check(mapping)) return PyObjectWithGuard::steal(PyDict_Copy(mapping));
    PyObjectWithGuard keys = PythonUtil::PyObjectGuardGetter::getAttrString(mapping, "keys", false);
    if (!keys) {
        // An error raised by the attribute's own code stands; a missing one is ours to report.
        if (PyErr_Occurred() == nullptr) {
            raiseError(PyExc_TypeError, TypeNotConvertibleToORVANEDotDictionary, getUnqualifiedName(mapping));
        }
        return {};
    }
    PyObjectWithGuard copy = PyObjectWithGuard::steal(PyDict_New());
    if (!copy || PyDict_Merge(copy.get(), mapping, 1) != 0) return {};
    return copy;
}

// A new dict of pairs; with override false the first of two equal keys stays, else the last.
PyObjectWithGuard dictOfPairs(PyObject* pairs, bool override) {
    PyObjectWithGuard dict = PyObjectWithGuard::steal(PyDict_New());
    if (!dict || PyDict_MergeFromSeq2(dict.get(), pairs, override ? 1 : 0) != 0) return {};
    return dict;
}

// The dict a dictionary made from one positional argument holds.
PyObjectWithGuard dictFromArgument(PyObject* source) {
    if (getUnqualifiedName(source) == "ChainMap") {
        // The ChainMap's own items, in its own order; each key once, with the value of the first
        // map that has it.
        PyObjectWithGuard items = PyObjectWithGuard::steal(PyMapping_Items(source));
        if (!items) {
            raiseError(PyExc_ValueError, ChainMapContentsNotRetrieved);
            return {};
        }
        return dictOfPairs(items.get(), false);
    }
    DictSource from = getDictPtr(source);
    if (from.dict) return copyOfMapping(from.dict.get());
    if (from.isSequence) return dictOfPairs(source, true);
    // Also in place of what getDictPtr raised for a source without a dict of its own.
    raiseError(PyExc_TypeError, TypeNotConvertibleToORVANEDotDictionary, getUnqualifiedName(source));
    return {};
}

// Sets every keyword pair into dict in the keywords' order, so that they override the argument's.
bool addKeywords(PyObject* dict, PyObject* kwargs) {
    if (!PyDict_Check(kwargs)) {
        raiseError(PyExc_TypeError, KwargsNotDict);
        return false;
    }
    Py_ssize_t position = 0;
    Py_ssize_t number = 0;
    PyObject* key = nullptr;    // borrowed from kwargs
    PyObject* value = nullptr;  // borrowed from kwargs
    for (; PyDict_Next(kwargs, &position, &key, &value); ++number) {
        if (PyDict_SetItem(dict, key, value) != 0) {
            raiseError(PyExc_TypeError, UnableToSetItem, static_cast<int64_t>(number));
            return false;
        }
    }
    return true;
}

// The held dict is the dictionary's one reference to other objects: the collector sees it, and
// breaking a cycle swaps it for an empty dict, so the dictionary stays usable (and never null)
// for whatever code still reaches it while the cycle is torn down.
int orvaneDictionary_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    const OrvaneDictionary* dictionary = getOrvaneDictionaryFromPyObject(self);
    if (dictionary->wrapper != nullptr && dictionary->wrapper->dict != nullptr) {
        const int visited = visit(dictionary->wrapper->dict, arg);
        if (visited != 0) return visited;
    }
    return 0;
}

int orvaneDictionary_clear(PyObject* self) noexcept {
    OrvaneDictionary* dictionary = getOrvaneDictionaryFromPyObject(self);
    if (dictionary->wrapper == nullptr || dictionary->wrapper->dict == nullptr) return 0;
    PyObject* held = dictionary->wrapper->dict;
    dictionary->wrapper->dict = PyDict_New();
    if (dictionary->wrapper->dict == nullptr) PyErr_Clear();
    Py_DecRef(held);
    return 0;
}

void orvaneDictionary_dealloc(PyObject* self) noexcept {
    PyObject_GC_UnTrack(self);
    OrvaneDictionary* dictionary = getOrvaneDictionaryFromPyObject(self);
    if (dictionary->wrapper != nullptr) {
        PythonUtil::pyXDecRef(dictionary->wrapper->dict);
        delete dictionary->wrapper;
        dictionary->wrapper = nullptr;
    }
    PythonUtil::ModuleType::deallocate(self);
}

PyObject* orvaneDictionary_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    return guarded("orvane.dictionary()", [&]() -> PyObject* {
        // Called from Python there is always an argument tuple: the internal creation without one
        // is for the decoder alone.
        if (args == nullptr) return raiseError(PyExc_TypeError, text::ArgsIsNull);
        return orvaneDictionary_new_internal(type, args, kwargs);
    });
}

Py_ssize_t orvaneDictionary_len(PyObject* self) noexcept {
    return guarded("orvane.dictionary.__len__", [&]() -> Py_ssize_t {
        PyObject* dict = heldDict(self);
        return dict != nullptr ? PyDict_Size(dict) : -1;
    });
}

PyObject* orvaneDictionary_get_value_via_key(PyObject* self, PyObject* key) noexcept {
    return guarded("orvane.dictionary.__getitem__", [&]() -> PyObject* {
        PyObject* dict = heldDict(self);
        return dict != nullptr ? PyObject_GetItem(dict, key) : nullptr;
    });
}

int orvaneDictionary_set_value_via_key(PyObject* self, PyObject* key, PyObject* value) noexcept {
    return guarded("orvane.dictionary.__setitem__", [&]() -> int {
        PyObject* dict = heldDict(self);
        if (dict == nullptr) return -1;
        return value != nullptr ? PyObject_SetItem(dict, key, value) : PyObject_DelItem(dict, key);
    });
}

PyObject* orvaneDictionary_get_str(PyObject* self) noexcept {
    return guarded("orvane.dictionary.__str__", [&]() -> PyObject* {
        PyObject* dict = heldDict(self);
        return dict != nullptr ? PyObject_Str(dict) : nullptr;
    });
}

PyObject* orvaneDictionary_get_repr(PyObject* self) noexcept {
    return guarded("orvane.dictionary.__repr__", [&]() -> PyObject* {
        static constexpr char kOpen[] = "orvane.dictionary(";
        static constexpr char kClose[] = ")";
        PyObjectWithGuard inner = PyObjectWithGuard::steal(orvaneDictionary_get_str(self));
        if (!inner) return nullptr;
        PyObjectWithGuard open = PyObjectWithGuard::steal(PyUnicode_DecodeASCII(kOpen, sizeof(kOpen) - 1, nullptr));
        PyObjectWithGuard close = PyObjectWithGuard::steal(PyUnicode_DecodeASCII(kClose, sizeof(kClose) - 1, nullptr));
        if (!open || !close) return nullptr;
        PyObjectWithGuard head = PyObjectWithGuard::steal(PyUnicode_Concat(open.get(), inner.get()));
        if (!head) return nullptr;
        return PyUnicode_Concat(head.get(), close.get());
    });
}

PyObject* orvaneDictionary_compare(PyObject* self, PyObject* other, int op) noexcept {
    return guarded("orvane.dictionary comparison", [&]() -> PyObject* {
        static const std::string typeName = "orvane.dictionary";
        return type_compare<OrvaneDictionary>(
            getOrvaneDictionaryFromPyObject(self), other, op, typeName,
            [](PyObject* obj) { return PyOrvaneDictionary_Check(obj) ? 1 : 0; }, &orvaneDictionaryObjectsAreEqual);
    });
}

PyObject* orvaneDictionary_get_iter(PyObject* self) noexcept {
    return guarded("orvane.dictionary.__iter__", [&]() -> PyObject* {
        PyObject* dict = heldDict(self);
        if (dict == nullptr) return nullptr;
        PyObjectWithGuard made = PyObjectWithGuard::steal(orvaneDictionaryIter_Type.allocate());
        if (!made) return nullptr;
        auto* iterator = reinterpret_cast<OrvaneDictionaryIter*>(made.get());
        iterator->iter =
            new (std::nothrow) CppDictionaryIter(getOrvaneDictionaryFromPyObject(self)->wrapper, PyDict_Size(dict));
        if (iterator->iter == nullptr) return PyErr_NoMemory();
        Py_IncRef(self);
        iterator->dictionary = self;
        return made.release();
    });
}

// The methods: each a snapshot or an action on the held dict.
template <PyObject* (*Action)(PyObject* dict)>
PyObject* onHeldDict(PyObject* self, PyObject* /*unused*/) noexcept {
    return guarded("orvane.dictionary method", [&]() -> PyObject* {
        PyObject* dict = heldDict(self);
        return dict != nullptr ? Action(dict) : nullptr;
    });
}

PyObject* clearDict(PyObject* dict) {
    PyDict_Clear(dict);
    Py_RETURN_NONE;
}

PyMethodDef orvaneDictionary_methods[] = {
    {"clear", &onHeldDict<clearDict>, METH_NOARGS, "clear deletes all key-value pairs in the dictionary"},
    {"items", &onHeldDict<PyDict_Items>, METH_NOARGS, "items returns the key-value pairs as a list"},
    {"keys", &onHeldDict<PyDict_Keys>, METH_NOARGS, "keys returns the keys as a list"},
    {"todict", &onHeldDict<PyDict_Copy>, METH_NOARGS,
     "todict returns a dict with the same key-value pairs as the original"},
    {"values", &onHeldDict<PyDict_Values>, METH_NOARGS, "values returns the values as a list"},
    {nullptr, nullptr, 0, nullptr},
};

// The iterator keeps its dictionary alive, so a dictionary holding its own iterator is a cycle.
int orvaneDictionaryIter_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    auto* iterator = reinterpret_cast<OrvaneDictionaryIter*>(self);
    if (iterator->dictionary != nullptr) {
        const int visited = visit(iterator->dictionary, arg);
        if (visited != 0) return visited;
    }
    return 0;
}

// A cleared iterator has ended: its walk points into the dictionary it no longer holds.
int orvaneDictionaryIter_clear(PyObject* self) noexcept {
    auto* iterator = reinterpret_cast<OrvaneDictionaryIter*>(self);
    delete iterator->iter;
    iterator->iter = nullptr;
    PyObject* held = iterator->dictionary;
    iterator->dictionary = nullptr;
    PythonUtil::pyXDecRef(held);
    return 0;
}

void orvaneDictionaryIter_delete(PyObject* self) noexcept {
    PyObject_GC_UnTrack(self);
    auto* iterator = reinterpret_cast<OrvaneDictionaryIter*>(self);
    delete iterator->iter;
    iterator->iter = nullptr;
    PythonUtil::pyXDecRef(iterator->dictionary);
    iterator->dictionary = nullptr;
    PythonUtil::ModuleType::deallocate(self);
}

PyObject* orvaneDictionaryIter_get_iter(PyObject* self) noexcept {
    Py_IncRef(self);
    return self;
}

PyObject* orvaneDictionaryIter_get_iternext(PyObject* self) noexcept {
    return guarded(
        "orvane.dictionary_iter.__next__",
        [&]() -> PyObject* {
            CppDictionaryIter* walk = reinterpret_cast<OrvaneDictionaryIter*>(self)->iter;
            if (walk == nullptr) return nullptr;  // cleared by the collector: ended
            return walk->increment();
        },
        NullMeans::MaybeFinished);
}

}  // namespace

// Neither type can be subclassed (no base-type flag); both take part in the cyclic garbage
// collector. Comparing without hashing makes the dictionary unhashable; the iterator has no
// constructor slot, so Python cannot call its type.
PythonUtil::ModuleType orvaneDictionaryType(
    "orvane.dictionary", sizeof(OrvaneDictionary), Py_TPFLAGS_HAVE_GC,
    {{Py_tp_dealloc, reinterpret_cast<void*>(orvaneDictionary_dealloc)},
     {Py_tp_traverse, reinterpret_cast<void*>(orvaneDictionary_traverse)},
     {Py_tp_clear, reinterpret_cast<void*>(orvaneDictionary_clear)},
     {Py_tp_doc, const_cast<char*>(kTypeDoc)},
     {Py_tp_repr, reinterpret_cast<void*>(orvaneDictionary_get_repr)},
     {Py_tp_str, reinterpret_cast<void*>(orvaneDictionary_get_str)},
     {Py_mp_length, reinterpret_cast<void*>(orvaneDictionary_len)},
     {Py_mp_subscript, reinterpret_cast<void*>(orvaneDictionary_get_value_via_key)},
     {Py_mp_ass_subscript, reinterpret_cast<void*>(orvaneDictionary_set_value_via_key)},
     {Py_tp_richcompare, reinterpret_cast<void*>(orvaneDictionary_compare)},
     {Py_tp_iter, reinterpret_cast<void*>(orvaneDictionary_get_iter)},
     {Py_tp_methods, static_cast<void*>(orvaneDictionary_methods)},
     {Py_tp_new, reinterpret_cast<void*>(orvaneDictionary_new)}});
PythonUtil::ModuleType orvaneDictionaryIter_Type(
    "orvane.dictionary_iter", sizeof(OrvaneDictionaryIter), Py_TPFLAGS_HAVE_GC,
    {{Py_tp_dealloc, reinterpret_cast<void*>(orvaneDictionaryIter_delete)},
     {Py_tp_traverse, reinterpret_cast<void*>(orvaneDictionaryIter_traverse)},
     {Py_tp_clear, reinterpret_cast<void*>(orvaneDictionaryIter_clear)},
     {Py_tp_doc, const_cast<char*>(kIterDoc)},
     {Py_tp_iter, reinterpret_cast<void*>(orvaneDictionaryIter_get_iter)},
     {Py_tp_iternext, reinterpret_cast<void*>(orvaneDictionaryIter_get_iternext)}});

PyObject* orvaneDictionary_new_internal(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Released through the type's deallocator on every failure below, with whatever it holds.
    PyObjectWithGuard self = PyObjectWithGuard::steal(
        type != nullptr ? PythonUtil::ModuleType::allocate(type) : orvaneDictionaryType.allocate());
    if (!self) return nullptr;
    CppDictionaryWrapper*& wrapper = getOrvaneDictionaryFromPyObject(self.get())->wrapper;
    wrapper = new (std::nothrow) CppDictionaryWrapper();
    if (wrapper == nullptr) return PyErr_NoMemory();
    if (args == nullptr) return self.release();

    // At most one positional argument, as PyArg_ParseTuple's "|O" takes it.
    const Py_ssize_t given = PyTuple_Size(args);
    if (given < 0) return nullptr;
    if (given > 1) {
        return raiseError(PyExc_TypeError, text::TooManyArguments, static_cast<int64_t>(given));
    }
    PyObject* source = given == 1 ? PyTuple_GetItem(args, 0) : nullptr;  // borrowed from args
    PyObjectWithGuard dict = source != nullptr ? dictFromArgument(source) : PyObjectWithGuard::steal(PyDict_New());
    if (!dict) return nullptr;
    if (kwargs != nullptr && !addKeywords(dict.get(), kwargs)) return nullptr;
    wrapper->dict = dict.release();
    return self.release();
}

bool PyOrvaneDictionary_Check(PyObject* obj) noexcept {
    return orvaneDictionaryType.isTypeOf(obj) && getOrvaneDictionaryFromPyObject(obj)->wrapper != nullptr;
}

void setOrvaneDictionaryDict(PyObject* obj, PyObject* dict) noexcept {
    CppDictionaryWrapper* wrapper = getOrvaneDictionaryFromPyObject(obj)->wrapper;
    PythonUtil::pyXDecRef(wrapper->dict);
    wrapper->dict = dict;
}

DictSource getDictPtr(PyObject* obj) {
    DictSource source;
    if (obj == nullptr) return source;
    if (PyOrvaneDictionary_Check(obj)) {
        PyObject* dict = getOrvaneDictionaryAsPyObjectFromPyObject(obj);
        if (dict == nullptr) raiseError(PyExc_IndexError, UninitializedDictionary);
        source.dict = PyObjectWithGuard::borrow(dict);
        return source;
    }
    // By name: the standard library's class, or any class so named; a subclass under another name
    // is read as the mapping it is.
    if (getQualifiedName(obj) == "UserDict") {
        source.dict = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, "data"));
        if (!source.dict) raiseError(PyExc_TypeError, NoDataAttributeInUserDict);
        return source;
    }
    if (PyList_Check(obj) || PyTuple_Check(obj)) {
        source.isSequence = true;
        return source;
    }
    if (PyMapping_Check(obj)) source.dict = PyObjectWithGuard::borrow(obj);
    return source;
}

DictPairs snapshotPairs(PyObject* dict) {
    DictPairs pairs;
    pairs.reserve(static_cast<size_t>(PyDict_Size(dict)));
    Py_ssize_t position = 0;
    PyObject* key = nullptr;    // borrowed from dict
    PyObject* value = nullptr;  // borrowed from dict
    while (PyDict_Next(dict, &position, &key, &value))
        pairs.emplace_back(PythonUtil::newReference(key), PythonUtil::newReference(value));
    return pairs;
}

bool orvaneDictionaryObjectsAreEqual(OrvaneDictionary* a, OrvaneDictionary* b) {
    PyObject* mine = a->wrapper->dict;
    PyObject* theirs = b->wrapper->dict;
    if (mine == nullptr || theirs == nullptr) return mine == theirs;
    if (PyDict_Size(mine) != PyDict_Size(theirs)) return false;
    // A value's own __eq__ may change either dict: the walk goes over held pairs of mine, and
    // each lookup in theirs holds what it found.
    for (const auto& [key, value] : snapshotPairs(mine)) {
        PyObjectWithGuard other = PythonUtil::newReference(PyDict_GetItemWithError(theirs, key.get()));
        if (!other) return false;  // missing, or the key's own hash or comparison raised
        if (!PyObject_TypeCheck(other.get(), Py_TYPE(value.get()))) return false;
        const int equal = PyObject_RichCompareBool(value.get(), other.get(), Py_EQ);
        if (equal != 1) return false;  // unequal, or the comparison raised
    }
    return true;
}

PyObject* CppDictionaryIter::increment() {
    if (!endReached_) {
        PyObject* dict = wrapper_->dict;
        if (sizeChanged_ || PyDict_Size(dict) != initialSize_) {
            sizeChanged_ = true;
            return raiseError(PyExc_RuntimeError, text::DictionaryChangedSize);
        }
        PyObject* key = nullptr;    // borrowed from dict
        PyObject* value = nullptr;  // borrowed from dict
        if (PyDict_Next(dict, &position_, &key, &value)) return PythonUtil::newReference(key).release();
        endReached_ = true;
    }
    PyErr_SetNone(PyExc_StopIteration);
    return nullptr;
}

}  // namespace PythonOrvaneDataArray::detail
