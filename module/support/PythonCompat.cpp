// The full-API and stable-ABI forms of the few interpreter facilities the two builds reach apart.
#include "module/support/PythonCompat.hpp"

#include "module/support/PythonUtil.hpp"

namespace PythonUtil::compat {

std::optional<std::string> utf8Of(PyObject* text) {
    if (text == nullptr || !PyUnicode_Check(text)) return std::nullopt;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string(utf8, static_cast<size_t>(size));
}

namespace {

ModuleEntry entryOf(PyObject* entry) {
    ModuleEntry result;
    if (entry == nullptr) return result;
    result.present = true;
    result.text = utf8Of(entry);
    return result;
}

}  // namespace

#ifndef Py_LIMITED_API

std::string typeName(PyTypeObject* type) {
    return type != nullptr && type->tp_name != nullptr ? std::string(type->tp_name) : std::string();
}

ModuleEntry ownModuleEntry(PyTypeObject* type) {
    if (type == nullptr || type->tp_dict == nullptr) return {};
    return entryOf(PyDict_GetItemString(type->tp_dict, "__module__"));  // borrowed
}

bool codePoints(PyObject* text, CodePoints& out, std::vector<uint32_t>&) noexcept {
#if PY_VERSION_HEX < 0x030C0000
    // A str made through the legacy API gets its compact form first.
    if (PyUnicode_READY(text) != 0) {
        PyErr_Clear();
        return false;
    }
#endif
    out.data = PyUnicode_DATA(text);
    out.length = static_cast<size_t>(PyUnicode_GET_LENGTH(text));
    out.width = static_cast<unsigned>(PyUnicode_KIND(text));
    return true;
}

#else

namespace {

// A type made from a spec by an extension (this module's proxies, the array package's types):
// immutable like a static type and named, like one, by its dotted spec name. Classes made by a
// class statement are mutable and store their bare __name__.
bool madeFromSpec(PyTypeObject* type) {
    const unsigned long flags = PyType_GetFlags(type);
    return (flags & Py_TPFLAGS_HEAPTYPE) != 0 && (flags & Py_TPFLAGS_IMMUTABLETYPE) != 0;
}

ModuleEntry ownEntry(PyTypeObject* type) {
    // The type's own dictionary, seen through its read-only proxy.
    PyObjectWithGuard own = PyObjectWithGuard::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__dict__"));
    if (!own) {
        PyErr_Clear();
        return {};
    }
    PyObjectWithGuard entry = PyObjectWithGuard::steal(PyMapping_GetItemString(own.get(), "__module__"));
    if (!entry) {
        PyErr_Clear();
        return {};
    }
    return entryOf(entry.get());
}

}  // namespace

// An extension's spec-made types stand where the full build has static types, which keep their
// module in their dotted name, not in an entry of their dictionary: both builds give them the same
// name and key.
ModuleEntry ownModuleEntry(PyTypeObject* type) {
    if (type == nullptr || madeFromSpec(type)) return {};
    return ownEntry(type);
}

std::string typeName(PyTypeObject* type) {
    if (type == nullptr) return {};
    PyObjectWithGuard nameObject = PyObjectWithGuard::steal(PyType_GetName(type));
    if (!nameObject) PyErr_Clear();
    const std::optional<std::string> name = utf8Of(nameObject.get());
    if (!name) return {};
    const bool heap = (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0;
    if (heap && !madeFromSpec(type)) return *name;
    // A static or spec-made type stores its dotted name, from which the interpreter derives
    // __module__ (or "builtins" without a dot); a static type that also sets a "__module__" entry
    // of its own stores that module in front of its name.
    const ModuleEntry entry = ownEntry(type);
    if (entry.present) return entry.text && !entry.text->empty() ? *entry.text + "." + *name : *name;
    PyObjectWithGuard module = PyObjectWithGuard::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
    if (!module) PyErr_Clear();
    const std::optional<std::string> moduleText = utf8Of(module.get());
    if (!moduleText || *moduleText == "builtins") return *name;
    return *moduleText + "." + *name;
}

bool codePoints(PyObject* text, CodePoints& out, std::vector<uint32_t>& scratch) noexcept {
    const Py_ssize_t length = PyUnicode_GetLength(text);
    if (length < 0) {
        PyErr_Clear();
        return false;
    }
    try {
        scratch.resize(static_cast<size_t>(length));
    } catch (...) {
        return false;
    }
    if (length != 0 && PyUnicode_AsUCS4(text, reinterpret_cast<Py_UCS4*>(scratch.data()), length, 0) == nullptr) {
        PyErr_Clear();
        return false;
    }
    out.data = scratch.data();
    out.length = static_cast<size_t>(length);
    out.width = 4;
    return true;
}

#endif

}  // namespace PythonUtil::compat
