// The module functions: keyword parsing, conversion, the bridge, and the one exit rule they share.
#include "module/ModuleFunctions.hpp"

#include <exception>
#include <optional>
#include <string>

#include "convert/to_array/CreateODA.hpp"
#include "convert/to_python/CreatePyObject.hpp"
#include "module/ErrorMessages.hpp"
#include "module/KeywordArguments.hpp"
#include "module/ODAPBConverter.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace bridge = ovs::client::orvanedata::protobuf;

// Replaces the pending exception with a ValueError of text whose cause is the replaced one.
void raiseFromPending(const std::string& text) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
    PythonUtil::pyXDecRef(type);
    PythonUtil::pyXDecRef(traceback);

    setPythonErrorStr(PyExc_ValueError, text);
    if (value == nullptr) return;
    PyObject* newType = nullptr;
    PyObject* newValue = nullptr;
    PyObject* newTraceback = nullptr;
    PyErr_Fetch(&newType, &newValue, &newTraceback);
    PyErr_NormalizeException(&newType, &newValue, &newTraceback);
    if (newValue != nullptr) {
        PyException_SetCause(newValue, value);  // takes the reference
    } else {
        Py_DecRef(value);
    }
    PyErr_Restore(newType, newValue, newTraceback);
}

// A step that gives a value must leave no exception pending, and one that gives nothing must leave
// one: a step that breaks the rule is reported here rather than passed on to the caller.
bool keepsExitRule(const char* function, bool gaveValue) {
    const bool pending = PyErr_Occurred() != nullptr;
    if (gaveValue && pending) {
        raiseFromPending(formatMessage(text::ValueWithErrorPending, function));
        return false;
    }
    if (!gaveValue && !pending) {
        setPythonErrorStr(PyExc_ValueError, formatMessage(text::FailureWithoutError, function));
    }
    return gaveValue;
}

PyObject* checkedResult(const char* function, PyObject* result) {
    if (keepsExitRule(function, result != nullptr)) return result;
    PythonUtil::pyXDecRef(result);
    return nullptr;
}

void raiseNoThrow(const char* text) noexcept {
    try {
        setPythonErrorStr(PyExc_ValueError, text);
    } catch (...) {
        PyErr_NoMemory();
    }
}

// Runs body, turning whatever it throws into a ValueError, and enforces the exit rule.
template <typename Body>
PyObject* guarded(const char* function, Body&& body) noexcept {
    PyObject* result = nullptr;
    try {
        result = body();
    } catch (const std::exception& error) {
        raiseNoThrow(error.what());
    } catch (...) {
        raiseNoThrow(text::UnknownException[0]);
    }
    try {
        return checkedResult(function, result);
    } catch (...) {
        PythonUtil::pyXDecRef(result);
        return PyErr_NoMemory();
    }
}

// Releases a buffer taken with "y*" when the scope ends.
class BufferView {
public:
    BufferView() noexcept = default;
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;
    ~BufferView() { release(); }
    Py_buffer* get() noexcept { return &view_; }
    void taken() noexcept { held_ = true; }
    void release() noexcept {
        if (held_) PyBuffer_Release(&view_);
        held_ = false;
    }
    const char* data() const noexcept { return static_cast<const char*>(view_.buf); }
    size_t size() const noexcept { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
    bool held_ = false;
};

constexpr const char* kToBytes = "py_to_serialized_str";
constexpr const char* kToValues = "serialized_str_to_py";

}  // namespace

PyObject* py_to_serialized_str(PyObject* module, PyObject* args, PyObject* kwargs) {
    if (module == nullptr) {
        setPythonErrorStr(PyExc_ValueError, formatMessage(text::InvalidModule));
        return nullptr;
    }
    return guarded(kToBytes, [&]() -> PyObject* {
        const KeywordArguments keywords = parseKeywordArguments(kwargs, ParamsKeywords);
        if (keywords.failed) return nullptr;
        if (args == nullptr || !PyTuple_Check(args) || PyTuple_Size(args) != 1) {
            setPythonErrorStr(PyExc_TypeError, formatMessage(text::NotOnePositionalArgument));
            return nullptr;
        }
        PyObject* value = PyTuple_GetItem(args, 0);  // borrowed
        const std::optional<brevant::orvanedata::Array> array = createOrvaneDataArray(value);
        if (!keepsExitRule(kToBytes, array.has_value())) return nullptr;
        return bridge::oda2protobufBytes(*array, keywords.nargout);
    });
}

PyObject* serialized_str_to_py(PyObject* module, PyObject* args, PyObject* kwargs) {
    if (module == nullptr) {
        setPythonErrorStr(PyExc_ValueError, formatMessage(text::ModuleIsNull));
        return nullptr;
    }
    if (args == nullptr) {
        setPythonErrorStr(PyExc_ValueError, formatMessage(text::ArgsIsNull));
        return nullptr;
    }
    return guarded(kToValues, [&]() -> PyObject* {
        BufferView buffer;
        if (!PyArg_ParseTuple(args, "y*", buffer.get())) {
            setPythonErrorStr(PyExc_ValueError, formatMessage(text::ArgsInvalid));
            return nullptr;
        }
        buffer.taken();
        const KeywordArguments keywords = parseKeywordArguments(kwargs, ResultKeywords);
        if (keywords.failed) return nullptr;
        // Decoding runs no Python code and copies what it keeps, so it reads the caller's buffer
        // in place; the buffer is let go before conversion can call back into Python.
        const std::optional<brevant::orvanedata::Array> array =
            bridge::protobuf2oda(buffer.data(), buffer.size());
        buffer.release();
        if (!array) return nullptr;
        return checkedResult(kToValues, createPyObject(*array));
    });
}

}  // namespace PythonOrvaneDataArray::detail
