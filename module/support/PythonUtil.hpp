// Guarded Python references and the small interpreter helpers every converter goes through.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/support/PythonCompat.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace PythonUtil {

// A Python reference with an ownership flag: an owned, non-null reference is released when the
// holder goes out of scope. Move-only, so that one reference is never released twice.
struct PyObjectWithGuard {
    PyObject* obj = nullptr;
    bool owned = false;

    PyObjectWithGuard() noexcept = default;
    PyObjectWithGuard(PyObject* object, bool isOwned) noexcept : obj(object), owned(isOwned) {}
    PyObjectWithGuard(PyObjectWithGuard&& other) noexcept : obj(other.obj), owned(other.owned) {
        other.obj = nullptr;
        other.owned = false;
    }
    PyObjectWithGuard& operator=(PyObjectWithGuard&& other) noexcept {
        if (this != &other) {
            reset();
            obj = std::exchange(other.obj, nullptr);
            owned = std::exchange(other.owned, false);
        }
        return *this;
    }
    PyObjectWithGuard(const PyObjectWithGuard&) = delete;
    PyObjectWithGuard& operator=(const PyObjectWithGuard&) = delete;
    ~PyObjectWithGuard() { reset(); }

    // Takes over a new reference / wraps a borrowed one.
    static PyObjectWithGuard steal(PyObject* object) noexcept { return {object, true}; }
    static PyObjectWithGuard borrow(PyObject* object) noexcept { return {object, false}; }

    PyObject* get() const noexcept { return obj; }
    explicit operator bool() const noexcept { return obj != nullptr; }

    // Hands the reference to the caller: a new reference (an added one when the holder only
    // borrowed), or null.
    PyObject* release() noexcept {
        PyObject* object = std::exchange(obj, nullptr);
        if (object != nullptr && !owned) Py_IncRef(object);
        owned = false;
        return object;
    }

    void reset() noexcept {
        if (owned && obj != nullptr) Py_DecRef(obj);
        obj = nullptr;
        owned = false;
    }
};

// The interpreter's recursion guard for one level of nested conversion: deep nesting or a cycle
// through containers ends in RecursionError instead of exhausting the C stack.
class RecursionGuard {
public:
    // Containers nested deeper than this cannot travel anyway (the array messages refuse them long
    // before), and the cap keeps the C stack safe even under a raised interpreter limit.
    static constexpr int kMaxNesting = 2000;

    explicit RecursionGuard(const char* where) noexcept : entered_(enter(where)) {}
    ~RecursionGuard() {
        if (entered_) {
            --depth();
            Py_LeaveRecursiveCall();
        }
    }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
    // False: too deep, RecursionError pending.
    bool entered() const noexcept { return entered_; }

private:
    static int& depth() noexcept {
        thread_local int level = 0;
        return level;
    }
    static bool enter(const char* where) noexcept;

    bool entered_;
};

// A new reference to obj (null stays null), for holding a borrowed item while code may run.
inline PyObjectWithGuard newReference(PyObject* obj) noexcept {
    if (obj != nullptr) Py_IncRef(obj);
    return PyObjectWithGuard::steal(obj);
}

// Getters that hand back an owning holder, empty on failure.
class PyObjectGuardGetter {
public:
    // A missing attribute clears the lookup's AttributeError and, with setError, raises the
    // getter's own AttributeError; an error raised by the attribute's own code stays pending.
    static PyObjectWithGuard getAttrString(PyObject* obj, const char* name, bool setError);
    // With setError, a failed import raises ImportError in place of the import's own error.
    static PyObjectWithGuard getModule(const char* name, bool setError);
    // A failed call raises AttributeError in place of the method's own error.
    static PyObjectWithGuard callMethodNoArgs(PyObject* obj, const char* name);
};

// Calls without format strings: the format-string forms (Py_BuildValue, PyObject_CallMethod, ...)
// become functions outside the stable ABI under PY_SSIZE_T_CLEAN. Every one gives an empty holder
// with the exception pending on failure; a null callable or argument (a failed step before, with
// its exception set) fails at once.

// The tuple of the given items (each gets a new reference).
PyObjectWithGuard tupleOf(std::initializer_list<PyObject*> items);
// callable(*args, **kwargs); kwargs may be null.
PyObjectWithGuard call(PyObject* callable, std::initializer_list<PyObject*> args, PyObject* kwargs = nullptr);
// obj.name(*args, **kwargs), with the interpreter's own AttributeError for a missing method.
PyObjectWithGuard callMethod(PyObject* obj, const char* name, std::initializer_list<PyObject*> args,
                             PyObject* kwargs = nullptr);
// The dict {name: value, ...} in the given order.
PyObjectWithGuard keywords(std::initializer_list<std::pair<const char*, PyObject*>> entries);
// A Python str of UTF-8 text.
PyObjectWithGuard pyText(const char* text);

// A buffer view of an object for as long as the holder lives. The request fails (with the
// exporter's exception pending) unless the object offers a buffer of the given flags.
class BufferView {
public:
    BufferView(PyObject* obj, int flags) noexcept : held_(obj != nullptr && PyObject_GetBuffer(obj, &view_, flags) == 0) {}
    ~BufferView() {
        if (held_) PyBuffer_Release(&view_);
    }
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;

    explicit operator bool() const noexcept { return held_; }
    void* data() const noexcept { return view_.buf; }
    Py_ssize_t size() const noexcept { return view_.len; }
    Py_ssize_t itemSize() const noexcept { return view_.itemsize; }
    // The struct-module format ("q", "<d", ...), "B" when the exporter gives none.
    const char* format() const noexcept { return view_.format != nullptr ? view_.format : "B"; }
    int ndim() const noexcept { return view_.ndim; }
    // Whether the items are int64 values in the machine's order, as numpy exports its int64
    // (a request with PyBUF_FORMAT).
    bool holdsNativeInt64() const noexcept;
    // Extent and byte stride of dimension k; the strides of a request with PyBUF_STRIDES.
    Py_ssize_t shape(int k) const noexcept { return view_.shape[k]; }
    Py_ssize_t stride(int k) const noexcept { return view_.strides[k]; }

private:
    Py_buffer view_{};
    bool held_;
};

// Py_DecRef that accepts null.
void pyXDecRef(PyObject* obj) noexcept;

// Sets the pending Python exception, replacing any that is pending. UnicodeDecodeError is raised
// as a real UnicodeDecodeError whose reason is the text.
void setPythonErrorStr(PyObject* exceptionType, const std::string& text);
void setPythonErrorUstr(PyObject* exceptionType, const std::u16string& text);

// Keeps every UTF-16 unit below 0x80 as one byte and drops the others.
std::string ustrToAsciiStr(const std::u16string& text);

// The key under which the converter of obj's type is registered: tp_name, or the "__module__"
// entry of the type's own dict, a dot and tp_name when that entry is present and not "builtins".
// An empty or non-text entry (or an empty name) raises TypeError "conversion of Python data type
// '<tp_name>' to ORVANE not supported" and gives no key (the factory's "NULL" entry); a null obj
// raises TypeError "passing null Python object pointer to ORVANE not supported" and gives none.
// An empty result always comes with the exception set, so a type that is merely named "NULL"
// stays apart from a refused one.
std::optional<std::string> getTypeKey(PyObject* obj);

// tp_name of obj's type (empty for null).
std::string getTypeTpName(PyObject* obj);

// Whether obj's type is exactly `type` (no subclass).
inline bool isExactType(PyObject* obj, PyTypeObject* type) noexcept {
    return obj != nullptr && Py_IS_TYPE(obj, type);
}

}  // namespace PythonUtil

namespace PythonOrvaneDataArray {

// The raising functions under the entry-point namespace; they forward to PythonUtil.
void setPythonErrorStr(PyObject* exceptionType, const std::string& text);
void setPythonErrorUstr(PyObject* exceptionType, const std::u16string& text);

namespace detail {

// The type's own name as its type object spells it ("int", "orvane.object", "ChainMap").
std::string getUnqualifiedName(PyObject* obj);
// The same text: no module prefix is added.
std::string getQualifiedName(PyObject* obj);
// Byte-exact comparison of getQualifiedName(obj) with name.
bool checkByName(PyObject* obj, const char* name);

}  // namespace detail
}  // namespace PythonOrvaneDataArray
