// The one place where C++ exceptions become Python exceptions, and the exit rule of every function
// that Python calls (the module functions and the slots of the proxy types).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace PythonUtil {

// The text of the exception being handled: what() for a std::exception, empty for any other.
// Call only inside a catch block.
std::optional<std::string> currentExceptionText() noexcept;

// The text that stands for an exception of no known kind ("Unknown exception").
const char* unknownExceptionText() noexcept;

// Sets a ValueError for the exception being handled: describe(what()) for a std::exception,
// describe of the unknown-exception text for any other. Call only inside a catch block. Never
// throws: a failure to build the text leaves MemoryError.
void raiseCurrentException() noexcept;
template <typename Describe>
void raiseCurrentException(Describe&& describe) noexcept;

// How a Python-facing function's result tells failure from success.
enum class NullMeans {
    Failure,      // null always comes with an exception (module functions, most slots)
    MaybeFinished // null without an exception is a valid answer (an iterator that has ended)
};

// The exit rule: a value returned while an exception is pending, or a failure without one, is
// itself reported as a ValueError naming `where` (as CPython's debug build asserts).
PyObject* checkedResult(const char* where, PyObject* result, NullMeans nullMeans = NullMeans::Failure) noexcept;
int checkedStatus(const char* where, int status) noexcept;              // -1 = failure
Py_ssize_t checkedSize(const char* where, Py_ssize_t size) noexcept;    // -1 = failure
// For a step inside a function: true when it gave a value and left no exception; false with the
// exception pending otherwise (a broken rule is reported as above).
bool keepsExitRule(const char* where, bool gaveValue) noexcept;

namespace detail {

template <typename Result>
Result failureValue() noexcept {
    if constexpr (std::is_pointer_v<Result>) {
        return nullptr;
    } else {
        return static_cast<Result>(-1);
    }
}

template <typename Result>
Result checked(const char* where, Result result, NullMeans nullMeans) noexcept {
    if constexpr (std::is_same_v<Result, PyObject*>) {
        return checkedResult(where, result, nullMeans);
    } else if constexpr (std::is_same_v<Result, Py_ssize_t>) {
        return checkedSize(where, result);
    } else {
        static_assert(std::is_same_v<Result, int>, "a Python-facing function returns an object, a status or a size");
        return checkedStatus(where, result);
    }
}

inline std::string describeAsIs(const char* what) { return what; }

}  // namespace detail

// Runs body (which returns a PyObject*, an int status or a Py_ssize_t size, -1 or null meaning
// failure), turning whatever it throws into a Python exception through describe, and enforces the
// exit rule. Every function that Python calls goes through here; nothing thrown gets past it.
template <typename Body, typename Describe>
auto guarded(const char* where, Body&& body, Describe&& describe, NullMeans nullMeans = NullMeans::Failure) noexcept {
    using Result = std::decay_t<decltype(body())>;
    try {
        return detail::checked(where, static_cast<Result>(body()), nullMeans);
    } catch (...) {
        raiseCurrentException(describe);
        return detail::failureValue<Result>();
    }
}

template <typename Body>
auto guarded(const char* where, Body&& body, NullMeans nullMeans = NullMeans::Failure) noexcept {
    return guarded(where, std::forward<Body>(body), &detail::describeAsIs, nullMeans);
}

// --- implementation of the template above ---

void setValueErrorNoThrow(const std::string* text) noexcept;

template <typename Describe>
void raiseCurrentException(Describe&& describe) noexcept {
    const std::optional<std::string> what = currentExceptionText();
    try {
        const std::string text = describe(what ? what->c_str() : unknownExceptionText());
        setValueErrorNoThrow(&text);
    } catch (...) {
        setValueErrorNoThrow(nullptr);
    }
}

}  // namespace PythonUtil
