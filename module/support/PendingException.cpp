// A pending Python exception taken over as a value.
#include "module/support/PendingException.hpp"

#include <utility>

namespace PythonUtil {

PendingException::PendingException() noexcept {
    // Clears the interpreter's error and hands over three owned references, all null when nothing
    // was pending.
    PyErr_Fetch(&type_, &value_, &traceback_);
    if (type_ == nullptr) return;
    // The fetched value may be null or a bare argument; normalising turns it into an instance of
    // the type.
    PyErr_NormalizeException(&type_, &value_, &traceback_);
    // Keeps the traceback with the instance, so that it survives when value_ alone travels on as a
    // cause.
    if (value_ != nullptr && traceback_ != nullptr) PyException_SetTraceback(value_, traceback_);
}

PendingException::PendingException(PendingException&& other) noexcept
    : type_(std::exchange(other.type_, nullptr)),
      value_(std::exchange(other.value_, nullptr)),
      traceback_(std::exchange(other.traceback_, nullptr)) {}

PendingException& PendingException::operator=(PendingException&& other) noexcept {
    // Without this test a self-assignment would drop the very references it is moving.
    if (this != &other) {
        drop();
        type_ = std::exchange(other.type_, nullptr);
        value_ = std::exchange(other.value_, nullptr);
        traceback_ = std::exchange(other.traceback_, nullptr);
    }
    return *this;
}

PendingException::~PendingException() { drop(); }

void PendingException::drop() noexcept {
    if (type_ != nullptr) Py_DecRef(type_);
    if (value_ != nullptr) Py_DecRef(value_);
    if (traceback_ != nullptr) Py_DecRef(traceback_);
    type_ = value_ = traceback_ = nullptr;
}

bool PendingException::matches(PyObject* type) const noexcept {
    return type_ != nullptr && PyErr_GivenExceptionMatches(type_, type) != 0;
}

void PendingException::restore() noexcept {
    // Restoring nulls would clear an exception that is pending for another reason.
    if (type_ == nullptr) return;
    // PyErr_Restore steals all three references.
    PyErr_Restore(std::exchange(type_, nullptr), std::exchange(value_, nullptr),
                  std::exchange(traceback_, nullptr));
}

void PendingException::chainAsCauseOfPending() noexcept {
    if (value_ == nullptr) return;
    // Takes the newer exception out of the interpreter, normalised, so that there is an instance
    // to attach the cause to.
    PendingException now;
    if (!now || now.value_ == nullptr) {
        restore();
        return;
    }
    // PyException_SetCause steals the cause's reference.
    PyException_SetCause(now.value_, std::exchange(value_, nullptr));
    // The cause has taken value_; the type and traceback references are still held here.
    drop();
    now.restore();
}

void PendingException::display() noexcept {
    if (type_ == nullptr) return;
    // Only borrows its arguments, so the references must still be dropped.
    PyErr_Display(type_, value_, traceback_);
    drop();
    PyErr_Clear();
}

}  // namespace PythonUtil
