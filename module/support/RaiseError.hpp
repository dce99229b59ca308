// Raising a Python exception from a message record, in one expression that also gives the caller's
// empty result.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "module/support/ErrorMessages.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

// The empty result of whichever kind the caller returns: an empty std::optional or a null object
// pointer. Only made by raiseError, so an empty result always comes with its exception.
class Raised {
public:
    template <typename T>
    operator std::optional<T>() const noexcept { return std::nullopt; }
    template <typename T>
    operator T*() const noexcept { return nullptr; }

private:
    Raised() = default;
    friend Raised raisedAlready() noexcept;
};

// The empty result for a failure whose exception some other call has set already.
inline Raised raisedAlready() noexcept { return Raised(); }

// Sets the pending exception of `type` to the record's text with args inserted (argument counts
// are checked at compile time) and gives the empty result: `return raiseError(PyExc_TypeError,
// CapsuleIsNull);`.
template <std::size_t N, typename... Args>
Raised raiseError(PyObject* type, const char* const (&record)[N], const Args&... args) {
    PythonUtil::setPythonErrorStr(type, formatMessage(record, args...));
    return raisedAlready();
}

}  // namespace PythonOrvaneDataArray::detail
