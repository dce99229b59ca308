// Guarded Python references, the getters, the raising functions and the type-name helpers.
#include "module/support/PythonUtil.hpp"

#include <cstring>

#include "module/support/ErrorMessages.hpp"
#include "module/support/PendingException.hpp"

namespace PythonUtil {

namespace msg = PythonOrvaneDataArray::detail;

PyObjectWithGuard PyObjectGuardGetter::getAttrString(PyObject* obj, const char* name,
                                                     bool setError) {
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
    PyErr_Clear();
    if (setError) {
        setPythonErrorStr(PyExc_AttributeError, msg::formatMessage(msg::AttributeNotRetrieved, name));
    }
    return {};
}

PyObjectWithGuard PyObjectGuardGetter::getModule(const char* name, bool setError) {
    if (name == nullptr || *name == '\0') return {};
    PyObjectWithGuard module = PyObjectWithGuard::steal(PyImport_ImportModule(name));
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
    PyObject* result = PyObject_CallMethod(obj, name, nullptr);
    if (result == nullptr) {
        setPythonErrorStr(PyExc_AttributeError, msg::formatMessage(msg::text::MethodNotCalled, name));
    }
    return PyObjectWithGuard::steal(result);
}

void pyXDecRef(PyObject* obj) noexcept {
    if (obj != nullptr) Py_DecRef(obj);
}

namespace {

// Undecodable bytes in a text (an exception's what(), say) are replaced rather than losing the
// whole message.
PyObjectWithGuard textToPyStr(const std::string& text) {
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
        const PendingException pending;
        if (pending) {
            encoding = PyObjectWithGuard::steal(PyUnicodeDecodeError_GetEncoding(pending.value()));
            object = PyObjectWithGuard::steal(PyUnicodeDecodeError_GetObject(pending.value()));
            if (PyUnicodeDecodeError_GetStart(pending.value(), &start) < 0 ||
                PyUnicodeDecodeError_GetEnd(pending.value(), &end) < 0) {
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
    PyObjectWithGuard error = PyObjectWithGuard::steal(
        PyObject_CallFunction(PyExc_UnicodeDecodeError, "OOnnO", encoding.get(), object.get(),
                              start, end, reason.get()));
    if (!error) return;  // the failed construction left its own exception
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

}  // namespace

void setPythonErrorStr(PyObject* exceptionType, const std::string& text) {
    if (exceptionType == PyExc_UnicodeDecodeError) {
        raiseUnicodeDecodeError(text);
        return;
    }
    PyObjectWithGuard message = textToPyStr(text);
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
        if (unit < 0x80) ascii.push_back(static_cast<char>(unit));
    }
    return ascii;
}

std::string getTypeTpName(PyObject* obj) {
    if (obj == nullptr) return {};
    const char* name = Py_TYPE(obj)->tp_name;
    return name != nullptr ? std::string(name) : std::string();
}

std::optional<std::string> getTypeKey(PyObject* obj) {
    if (obj == nullptr) {
        setPythonErrorStr(PyExc_TypeError, msg::formatMessage(msg::NullNotSupported));
        return std::nullopt;
    }
    PyTypeObject* type = Py_TYPE(obj);
    const char* tpName = type->tp_name != nullptr ? type->tp_name : "";
    std::string key;
    // Only the type's own dict counts: a subclass without its own "__module__" entry keeps its
    // bare name rather than inheriting the base's module.
    PyObject* moduleEntry =
        type->tp_dict != nullptr ? PyDict_GetItemString(type->tp_dict, "__module__") : nullptr;
    if (moduleEntry == nullptr) {
        key = tpName;
    } else {
        Py_ssize_t size = 0;
        const char* module = PyUnicode_Check(moduleEntry)
                                 ? PyUnicode_AsUTF8AndSize(moduleEntry, &size)
                                 : nullptr;
        if (module == nullptr) {
            PyErr_Clear();
            size = 0;
        }
        if (size == 8 && std::memcmp(module, "builtins", 8) == 0) {
            key = tpName;
        } else if (size > 0) {
            key.reserve(static_cast<size_t>(size) + 1 + std::strlen(tpName));
            key.append(module, static_cast<size_t>(size)).append(".").append(tpName);
        }
    }
    if (key.empty()) {
        setPythonErrorStr(PyExc_TypeError, msg::formatMessage(msg::UnsupportedPythonData,
                                                              std::string(tpName)));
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

std::string getQualifiedName(PyObject* obj) { return getUnqualifiedName(obj); }

bool checkByName(PyObject* obj, const char* name) {
    if (obj == nullptr || name == nullptr) return false;
    return getQualifiedName(obj) == std::string(name);
}

}  // namespace detail
}  // namespace PythonOrvaneDataArray
