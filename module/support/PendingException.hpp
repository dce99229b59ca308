// A pending Python exception taken over as a value: fetched once, then restored, chained or shown once.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace PythonUtil {

// Move-only. Construction takes the pending exception (if any) out of the interpreter, normalised
// and with its traceback attached, so that no raw triple is ever handled elsewhere. Whatever is
// still held when the owner goes out of scope is dropped.
class PendingException {
public:
    // Takes the pending exception; empty when none is pending.
    PendingException() noexcept;
    PendingException(PendingException&& other) noexcept;
    PendingException& operator=(PendingException&& other) noexcept;
    PendingException(const PendingException&) = delete;
    PendingException& operator=(const PendingException&) = delete;
    ~PendingException();

    explicit operator bool() const noexcept { return value_ != nullptr; }
    // The exception object (borrowed; null when empty).
    PyObject* value() const noexcept { return value_; }
    // Whether the held exception is an instance of `type` (a class or a tuple of classes).
    bool matches(PyObject* type) const noexcept;

    // Makes it the pending exception again; the owner is empty afterwards.
    void restore() noexcept;
    // Makes it the __cause__ of the exception pending now (which must be set); the owner is empty
    // afterwards. With no exception pending it is restored instead, so nothing is lost.
    void chainAsCauseOfPending() noexcept;
    // Writes it with the interpreter's error printer (to sys.stderr) without handling it: a
    // SystemExit is shown, not obeyed. Nothing is pending afterwards.
    void display() noexcept;

private:
    void drop() noexcept;

    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

}  // namespace PythonUtil
