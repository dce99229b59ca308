// Guarded Python references, the getters, the raising functions and the type-name helpers.
#include "module/support/PythonUtil.hpp"

#include <cstring>

#include "module/support/ErrorMessages.hpp"
#include "module/support/PendingException.hpp"
#include "module/support/PythonCompat.hpp"

namespace PythonUtil {

namespace msg = PythonOrvaneDataArray::detail;

PyObjectWithGuard PyObjectGuardGetter::getAttrString(PyObject* obj, const char* name,
                                                     bool setError) {
    // Returns empty without setting an error, so an empty result alone does not prove that an
    // exception is pending.
    if (obj == nullptr || name == nullptr || *name == '\0') return {};
    PyObjectWithGuard attribute = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, name));
    if (attribute) {
        // A value is an answer: whatever was pending before the lookup is of no further use.
        PyErr_Clear();
        return attribute;
    }
    // Only a missing attribute is this getter's to report; an error that the attribute's own code
    // raised (a property, __getattr__) is the caller's failure and stays pending as it is.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return {};
    // The interpreter's own AttributeError goes either way: it is replaced by this module's
    // wording, or nothing stays pending without setError.
    PyErr_Clear();
    if (setError) {
        setPythonErrorStr(PyExc_AttributeError, msg::formatMessage(msg::AttributeNotRetrieved, name));
    }
    return {};
}

PyObjectWithGuard PyObjectGuardGetter::getModule(const char* name, bool setError) {
    if (name == nullptr || *name == '\0') return {};
    PyObjectWithGuard module = PyObjectWithGuard::steal(PyImport_ImportModule(name));
    // Whatever the import raised is discarded, so a SyntaxError inside the module also ends as the
    // ImportError below. A module returned with an error still pending counts as a failure too.
    if (!module || PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        module.reset();
        if (setError) {
            setPythonErrorStr(PyExc_ImportError,
                              msg::formatMessage(msg::text::ModuleNotImported, name));
        }
        return {};
    }
    return module;
}

PyObjectWithGuard PyObjectGuardGetter::callMethodNoArgs(PyObject* obj, const char* name) {
    if (obj == nullptr || name == nullptr || *name == '\0') return {};
    PyObjectWithGuard method = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, name));
    PyObjectWithGuard result = PyObjectWithGuard::steal(method ? PyObject_CallNoArgs(method.get()) : nullptr);
    if (!result) {
        // Covers both a missing method and one that raised: this error replaces the one pending.
        setPythonErrorStr(PyExc_AttributeError, msg::formatMessage(msg::text::MethodNotCalled, name));
    }
    return result;
}

PyObjectWithGuard tupleOf(std::initializer_list<PyObject*> items) {
    // A null item yields an empty result and leaves the pending exception alone, so callers can
    // pass the results of earlier steps unchecked and still report the first failure.
    for (PyObject* item : items) {
        if (item == nullptr) return {};
    }
    PyObjectWithGuard tuple = PyObjectWithGuard::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    if (!tuple) return {};
    Py_ssize_t k = 0;
    for (PyObject* item : items) {
        // The tuple steals the added reference, also when the store fails.
        if (PyTuple_SetItem(tuple.get(), k++, Py_NewRef(item)) != 0) return {};
    }
    return tuple;
}

// A null callable gives an empty result with no new error, which lets callMethod pass on a failed
// lookup with the lookup's exception still pending. kwargs may be null for a call without
// keywords.
PyObjectWithGuard call(PyObject* callable, std::initializer_list<PyObject*> args, PyObject* kwargs) {
    if (callable == nullptr) return {};
    const PyObjectWithGuard positional = tupleOf(args);
    if (!positional) return {};
    return PyObjectWithGuard::steal(PyObject_Call(callable, positional.get(), kwargs));
}

PyObjectWithGuard callMethod(PyObject* obj, const char* name, std::initializer_list<PyObject*> args,
                             PyObject* kwargs) {
    if (obj == nullptr || name == nullptr) return {};
    const PyObjectWithGuard method = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, name));
    return call(method.get(), args, kwargs);
}

PyObjectWithGuard keywords(std::initializer_list<std::pair<const char*, PyObject*>> entries) {
    // Null values are treated as in tupleOf: empty result, earlier exception kept.
    for (const auto& entry : entries) {
        if (entry.second == nullptr) return {};
    }
    PyObjectWithGuard dict = PyObjectWithGuard::steal(PyDict_New());
    if (!dict) return {};
    for (const auto& [name, value] : entries) {
        // Unlike the tuple store, this takes a reference of its own, so none is added here. A
        // repeated name keeps its last value.
        if (PyDict_SetItemString(dict.get(), name, value) != 0) return {};
    }
    return dict;
}

PyObjectWithGuard pyText(const char* text) {
    return PyObjectWithGuard::steal(text != nullptr ? PyUnicode_FromString(text) : nullptr);
}

bool BufferView::holdsNativeInt64() const noexcept {
    // The size decides first, because "l" is 4 bytes on some platforms and 8 on others.
    if (!held_ || view_.itemsize != 8) return false;
    const char* code = format();
    // Both prefixes mean native byte order. With 8-byte items "@l" and "q" are accepted, while
    // "<q" is refused even on a little-endian machine, and so is the unsigned "Q".
    if (*code == '@' || *code == '=') ++code;
    return std::strcmp(code, "l") == 0 || std::strcmp(code, "q") == 0;
}

// Applies this module's own limit, then the interpreter's. The depth is raised only after both
// have agreed, so a false return leaves no level to undo, only the exception.
bool RecursionGuard::enter(const char* where) noexcept {
    if (depth() >= kMaxNesting) {
        // Building the message allocates and may throw; an exception leaving this noexcept
        // function would end the process, so it becomes a MemoryError.
        try {
            setPythonErrorStr(PyExc_RecursionError, msg::formatMessage(msg::text::NestingTooDeep, where));
        } catch (...) {
            PyErr_NoMemory();
        }
        return false;
    }
    if (Py_EnterRecursiveCall(where) != 0) return false;
    ++depth();
    return true;
}

void pyXDecRef(PyObject* obj) noexcept {
    if (obj != nullptr) Py_DecRef(obj);
}

namespace {

// Undecodable bytes in a text (an exception's what(), say) are replaced rather than losing the
// whole message.
PyObjectWithGuard textToPyStr(const std::string& text) {
    // The length is passed explicitly, so a zero byte inside the text does not cut it short.
    return PyObjectWithGuard::steal(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// A UnicodeDecodeError needs its encoding, object and range; a pending decode error lends its
// own, otherwise the error describes an empty input.
void raiseUnicodeDecodeError(const std::string& text) {
    PyObjectWithGuard reason = textToPyStr(text);
    if (!reason) return;
    PyObjectWithGuard encoding;
    PyObjectWithGuard object;
    Py_ssize_t start = 0;
    Py_ssize_t end = 0;
    if (PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) {
        // Takes the decode error out of the interpreter while its fields are read and drops it at
        // the end of the block. The encoding and object are new references and outlive it.
        const PendingException pending;
        if (pending) {
            encoding = PyObjectWithGuard::steal(PyUnicodeDecodeError_GetEncoding(pending.value()));
            object = PyObjectWithGuard::steal(PyUnicodeDecodeError_GetObject(pending.value()));
            if (PyUnicodeDecodeError_GetStart(pending.value(), &start) < 0 ||
                PyUnicodeDecodeError_GetEnd(pending.value(), &end) < 0) {
                // An empty encoding is enough to select the fallback below, which also resets a
                // start that was already read.
                encoding.reset();
            }
        }
        PyErr_Clear();
    }
    if (!encoding || !object) {
        encoding = PyObjectWithGuard::steal(PyUnicode_FromString("utf-8"));
        object = PyObjectWithGuard::steal(PyBytes_FromStringAndSize("", 0));
        start = 0;
        end = 0;
        if (!encoding || !object) return;
    }
    PyObjectWithGuard first = PyObjectWithGuard::steal(PyLong_FromSsize_t(start));
    PyObjectWithGuard last = PyObjectWithGuard::steal(PyLong_FromSsize_t(end));
    if (!first || !last) return;
    // The order is the one the exception's constructor expects: encoding, object, start, end,
    // reason. A pending error over bytes 3 to 4 thus keeps its input and range and gets only a new
    // reason.
    PyObjectWithGuard arguments = PyObjectWithGuard::steal(
        PyTuple_Pack(5, encoding.get(), object.get(), first.get(), last.get(), reason.get()));
    if (!arguments) return;
    PyObjectWithGuard error = PyObjectWithGuard::steal(PyObject_CallObject(PyExc_UnicodeDecodeError, arguments.get()));
    if (!error) return;  // the failed construction left its own exception
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

}  // namespace

void setPythonErrorStr(PyObject* exceptionType, const std::string& text) {
    // This type cannot be constructed from a message alone, as the others are here.
    if (exceptionType == PyExc_UnicodeDecodeError) {
        raiseUnicodeDecodeError(text);
        return;
    }
    PyObjectWithGuard message = textToPyStr(text);
    // The failed conversion has left its own exception, which then stands in for the requested
    // one.
    if (!message) return;
    PyErr_SetObject(exceptionType, message.get());
}

void setPythonErrorUstr(PyObject* exceptionType, const std::u16string& text) {
    setPythonErrorStr(exceptionType, ustrToAsciiStr(text));
}

std::string ustrToAsciiStr(const std::u16string& text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t unit : text) {
        // Units outside ASCII are dropped without a replacement: "café 1" becomes "caf 1", and
        // both halves of a surrogate pair disappear.
        if (unit < 0x80) ascii.push_back(static_cast<char>(unit));
    }
    return ascii;
}

std::string getTypeTpName(PyObject* obj) {
    if (obj == nullptr) return {};
    return compat::typeName(Py_TYPE(obj));
}

// Builds the text that identifies a value's type. A class C from a class statement in module app
// has the entry "app" and gives "app.C"; float has no entry and gives "float". An empty result
// means that a TypeError is pending.
std::optional<std::string> getTypeKey(PyObject* obj) {
    if (obj == nullptr) {
        setPythonErrorStr(PyExc_TypeError, msg::formatMessage(msg::NullNotSupported));
        return std::nullopt;
    }
    PyTypeObject* type = Py_TYPE(obj);
    const std::string tpName = compat::typeName(type);
    // Only the type's own dict counts: a subclass without its own "__module__" entry keeps its
    // bare name rather than inheriting the base's module.
    const compat::ModuleEntry module = compat::ownModuleEntry(type);
    std::string key;
    if (!module.present || (module.text && *module.text == "builtins")) {
        key = tpName;
    } else if (module.text && !module.text->empty()) {
        key.reserve(module.text->size() + 1 + tpName.size());
        key.append(*module.text).append(".").append(tpName);
    }
    // Still empty when the module entry is not text, cannot be encoded or is an empty string, or
    // when a type without a usable entry has no name.
    if (key.empty()) {
        setPythonErrorStr(PyExc_TypeError, msg::formatMessage(msg::UnsupportedPythonData, tpName));
        return std::nullopt;
    }
    return key;
}

}  // namespace PythonUtil

namespace PythonOrvaneDataArray {

void setPythonErrorStr(PyObject* exceptionType, const std::string& text) {
    PythonUtil::setPythonErrorStr(exceptionType, text);
}

void setPythonErrorUstr(PyObject* exceptionType, const std::u16string& text) {
    PythonUtil::setPythonErrorUstr(exceptionType, text);
}

namespace detail {

std::string getUnqualifiedName(PyObject* obj) { return PythonUtil::getTypeTpName(obj); }

// The same text as the unqualified name: it holds a module only where the type's stored name does,
// as in "numpy.float64", and a class statement's type gives its bare name.
std::string getQualifiedName(PyObject* obj) { return getUnqualifiedName(obj); }

// Compares text, so the library that defines the type need not be imported for the test, and a
// different type with the same stored name matches too. ModuleType::isTypeOf compares the type
// object itself.
bool checkByName(PyObject* obj, const char* name) {
    if (obj == nullptr || name == nullptr) return false;
    return getQualifiedName(obj) == std::string(name);
}

}  // namespace detail
}  // namespace PythonOrvaneDataArray
