// C++ exceptions to Python exceptions, and the exit rule of the functions Python calls.
#include "module/support/ErrorBoundary.hpp"

#include "module/support/ErrorMessages.hpp"
#include "module/support/PendingException.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonUtil {

namespace msg = PythonOrvaneDataArray::detail;

const char* unknownExceptionText() noexcept { return msg::text::UnknownException[0]; }

std::optional<std::string> currentExceptionText() noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        try {
            return std::string(error.what());
        } catch (...) {
            return std::string();
        }
    } catch (...) {
        return std::nullopt;
    }
}

void setValueErrorNoThrow(const std::string* text) noexcept {
    if (text == nullptr) {
        PyErr_NoMemory();
        return;
    }
    try {
        setPythonErrorStr(PyExc_ValueError, *text);
    } catch (...) {
        PyErr_NoMemory();
    }
}

void raiseCurrentException() noexcept { raiseCurrentException(&detail::describeAsIs); }

namespace {

// Replaces the pending exception with a ValueError of text whose cause is the replaced one.
void raiseFromPending(const std::string& text) {
    PendingException replaced;
    setPythonErrorStr(PyExc_ValueError, text);
    replaced.chainAsCauseOfPending();
}

}  // namespace

bool keepsExitRule(const char* where, bool gaveValue) noexcept {
    const bool pending = PyErr_Occurred() != nullptr;
    try {
        if (gaveValue && pending) {
            raiseFromPending(msg::formatMessage(msg::text::ValueWithErrorPending, where));
            return false;
        }
        if (!gaveValue && !pending) {
            setPythonErrorStr(PyExc_ValueError, msg::formatMessage(msg::text::FailureWithoutError, where));
        }
    } catch (...) {
        PyErr_NoMemory();
        return false;
    }
    return gaveValue;
}

PyObject* checkedResult(const char* where, PyObject* result, NullMeans nullMeans) noexcept {
    if (result == nullptr && nullMeans == NullMeans::MaybeFinished && PyErr_Occurred() == nullptr) return nullptr;
    if (keepsExitRule(where, result != nullptr)) return result;
    pyXDecRef(result);
    return nullptr;
}

int checkedStatus(const char* where, int status) noexcept {
    return keepsExitRule(where, status != -1) ? status : -1;
}

Py_ssize_t checkedSize(const char* where, Py_ssize_t size) noexcept {
    return keepsExitRule(where, size != -1) ? size : -1;
}

}  // namespace PythonUtil
