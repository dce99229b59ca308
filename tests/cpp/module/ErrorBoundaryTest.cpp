// The error boundary, the pending-exception owner, the typed raise and the module's type objects,
// against an embedded interpreter.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "module/support/ErrorBoundary.hpp"
#include "module/support/ModuleType.hpp"
#include "module/support/PendingException.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"
#include "support/EmbeddedPython.hpp"
#include "support/PythonErrors.hpp"

namespace {

namespace msg = PythonOrvaneDataArray::detail;
using PythonUtil::guarded;
using PythonUtil::NullMeans;
using PythonUtil::PendingException;
using PythonUtil::PyObjectWithGuard;

using tandrel_test::takeError;

// It does not derive from std::exception, so it has no what() text, and only a catch-all handler
// can stop it.
struct Unusual {};

// The failure value follows the return type of the callable: null for an object, -1 for int and
// Py_ssize_t. Each lambda spells out that type because a body that only throws would be deduced as
// void.
TEST(ErrorBoundary, ThrownExceptionsBecomeValueErrors) {
    EXPECT_EQ(guarded("f", []() -> PyObject* { throw std::runtime_error("library text"); }), nullptr);
    EXPECT_EQ(takeError(), "ValueError: library text");
    EXPECT_EQ(guarded("f", []() -> PyObject* { throw std::bad_alloc(); }), nullptr);
    EXPECT_EQ(takeError(), "ValueError: std::bad_alloc");
    EXPECT_EQ(guarded("f", []() -> PyObject* { throw Unusual(); }), nullptr);
    EXPECT_EQ(takeError(), "ValueError: Unknown exception");
    // A status and a size slot fail with -1.
    EXPECT_EQ(guarded("g", []() -> int { throw std::logic_error("x"); }), -1);
    EXPECT_EQ(takeError(), "ValueError: x");
    EXPECT_EQ(guarded("h", []() -> Py_ssize_t { throw Unusual(); }), -1);
    EXPECT_EQ(takeError(), "ValueError: Unknown exception");
}

TEST(ErrorBoundary, DescribeShapesTheTextOfEveryException) {
    // The function receives the plain text and returns the full message. It is also called for an
    // exception without a text, and then gets "Unknown exception".
    const auto describe = [](const char* what) { return std::string("Details: ") + what; };
    EXPECT_EQ(guarded("f", []() -> PyObject* { throw std::runtime_error("broken"); }, describe), nullptr);
    EXPECT_EQ(takeError(), "ValueError: Details: broken");
    EXPECT_EQ(guarded("f", []() -> PyObject* { throw Unusual(); }, describe), nullptr);
    EXPECT_EQ(takeError(), "ValueError: Details: Unknown exception");
}

TEST(ErrorBoundary, EnforcesTheExitRule) {
    // A value with an exception pending: the value is dropped and the exception becomes the cause.
    PyObject* value = PyLong_FromLong(123456);
    // The test keeps one reference and the lambda gives the other away as its result. guarded must
    // release the latter, so the count ends at one less than before. The number 123456 lies
    // outside CPython's cache of small integers, so the count belongs to this object alone.
    Py_IncRef(value);
    const Py_ssize_t before = Py_REFCNT(value);
    EXPECT_EQ(guarded("fn", [value]() -> PyObject* {
                  PyErr_SetString(PyExc_KeyError, "left over");
                  return value;
              }),
              nullptr);
    EXPECT_EQ(Py_REFCNT(value), before - 1);
    Py_DecRef(value);
    {
        // Taking the exception out allows its cause to be examined; restore() puts it back so that
        // takeError below can read it.
        PendingException pending;
        ASSERT_TRUE(pending);
        // PyException_GetCause returns a new reference, or null when there is no cause, so the
        // guard has to own it.
        PyObjectWithGuard cause = PyObjectWithGuard::steal(PyException_GetCause(pending.value()));
        ASSERT_TRUE(cause);
        EXPECT_TRUE(PyErr_GivenExceptionMatches(cause.get(), PyExc_KeyError));
        pending.restore();
    }
    EXPECT_EQ(takeError(), "ValueError: fn: a conversion returned a value while a Python exception was pending");

    // A failure without an exception.
    EXPECT_EQ(guarded("fn", []() -> PyObject* { return nullptr; }), nullptr);
    EXPECT_EQ(takeError(), "ValueError: fn: a conversion failed without setting a Python exception");
    // For a size, -1 is the mark of failure, so returning it with no exception set breaks the rule
    // just as a null object does.
    EXPECT_EQ(guarded("len", []() -> Py_ssize_t { return -1; }), -1);
    EXPECT_EQ(takeError(), "ValueError: len: a conversion failed without setting a Python exception");

    // An iterator that has ended answers null without an exception.
    EXPECT_EQ(guarded("next", []() -> PyObject* { return nullptr; }, NullMeans::MaybeFinished), nullptr);
    EXPECT_EQ(takeError(), "none");
    // A value that is not the failure mark passes through unchanged, with no exception set.
    EXPECT_EQ(guarded("len", []() -> Py_ssize_t { return 7; }), 7);
    EXPECT_EQ(takeError(), "none");
}

TEST(PendingException, RestoresChainsAndDisplaysOnce) {
    PyErr_SetString(PyExc_IndexError, "first");
    // Construction takes the pending exception away from the interpreter, which is why
    // PyErr_Occurred finds nothing on the next line.
    PendingException first;
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    ASSERT_TRUE(first);
    // IndexError is a subclass of LookupError, so matching follows the class hierarchy and not
    // just the exact type.
    EXPECT_TRUE(first.matches(PyExc_LookupError));
    // Moving leaves the source empty, so the exception has one owner and can be restored only
    // once.
    PendingException moved = std::move(first);
    EXPECT_FALSE(first);
    moved.restore();
    EXPECT_FALSE(moved);
    EXPECT_EQ(takeError(), "IndexError: first");

    // Chained as the cause of the exception pending afterwards.
    PyErr_SetString(PyExc_KeyError, "inner");
    PendingException inner;
    PyErr_SetString(PyExc_TypeError, "outer");
    // The order matters: KeyError has to be taken out before TypeError is set, or the second
    // PyErr_SetString would replace it. TypeError must then be pending when the chain is made.
    inner.chainAsCauseOfPending();
    {
        PendingException outer;
        PyObjectWithGuard cause = PyObjectWithGuard::steal(PyException_GetCause(outer.value()));
        ASSERT_TRUE(cause);
        EXPECT_TRUE(PyErr_GivenExceptionMatches(cause.get(), PyExc_KeyError));
    }
    // With nothing pending, chaining restores instead of losing the exception.
    PyErr_SetString(PyExc_KeyError, "kept");
    PendingException kept;
    kept.chainAsCauseOfPending();
    EXPECT_EQ(takeError(), "KeyError: 'kept'");

    // A SystemExit is shown, not obeyed.
    PyErr_SetString(PyExc_SystemExit, "not now");
    PendingException exit;
    // PyErr_Print ends the process on SystemExit, which would end the whole test run; display()
    // has to return and leave nothing pending.
    exit.display();
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

// One call sets the exception and gives an empty result that fits the caller's type: an empty
// optional in the first case, a null pointer in the second.
TEST(RaiseError, GivesTheEmptyResultOfAnyKind) {
    const std::optional<int> none = msg::raiseError(PyExc_IndexError, msg::IndexExceedsDim, 7);
    EXPECT_FALSE(none);
    EXPECT_EQ(takeError(), "IndexError: index 7 exceeds matrix dimensions");
    PyObject* null = msg::raiseError(PyExc_TypeError, msg::NumIndexNotEqualToNumDim, 1, 2);
    EXPECT_EQ(null, nullptr);
    EXPECT_EQ(takeError(), "TypeError: number of indices (1) not equal to the number of dimensions (2)");
}

// PyObject_HEAD has to come first, so that a Probe pointer and a PyObject pointer can be cast into
// each other. Each instance owns its payload.
struct Probe {
    PyObject_HEAD
    int* payload;
};

// The payload is freed first, because deallocate gives up the memory that holds the pointer.
// Deleting a null payload does nothing, so an instance that was not filled in is fine too.
void probeDealloc(PyObject* self) {
    delete reinterpret_cast<Probe*>(self)->payload;
    PythonUtil::ModuleType::deallocate(self);
}

PythonUtil::ModuleType probeType("tandrel_test.probe", sizeof(Probe), 0,
                                 {{Py_tp_dealloc, reinterpret_cast<void*>(probeDealloc)},
                                  {Py_tp_doc, const_cast<char*>("probe")}});

TEST(ModuleType, MakesAFinalTypeWithoutConstructor) {
    ASSERT_TRUE(probeType.ready());
    ASSERT_TRUE(probeType.ready());  // a second call keeps the first type
    PyObject* type = probeType.object();
    PyObjectWithGuard instance = PyObjectWithGuard::steal(probeType.allocate());
    ASSERT_TRUE(instance);
    EXPECT_TRUE(probeType.isTypeOf(instance.get()));
    // The type object is not an instance of itself.
    EXPECT_FALSE(probeType.isTypeOf(type));
    // A fresh instance must start with a null payload; probeDealloc would otherwise delete a
    // garbage pointer.
    EXPECT_EQ(reinterpret_cast<Probe*>(instance.get())->payload, nullptr);
    // From here the instance owns the integer, and probeDealloc frees it once the last reference
    // is gone.
    reinterpret_cast<Probe*>(instance.get())->payload = new int(5);

    // Without a constructor, calling the type from Python must raise TypeError and not hand out an
    // unprepared instance.
    PyObjectWithGuard called = PyObjectWithGuard::steal(PyObject_CallNoArgs(type));
    EXPECT_FALSE(called);
    EXPECT_EQ(takeError().rfind("TypeError: ", 0), 0u);
    // PyImport_AddModule returns a borrowed reference, so main is not put in a guard.
    PyObject* main = PyImport_AddModule("__main__");
    PyObject_SetAttrString(main, "_probe_type", type);
    // The three-argument type() call is what a class statement does, so this tries to derive from
    // the type, which must be refused.
    PyObjectWithGuard subclass = PyObjectWithGuard::steal(
        PyRun_String("type('Sub', (_probe_type,), {})", Py_eval_input, PyModule_GetDict(main), PyModule_GetDict(main)));
    EXPECT_FALSE(subclass);
    EXPECT_EQ(takeError().rfind("TypeError: ", 0), 0u);
    PyObjectWithGuard doc = PyObjectWithGuard::steal(PyObject_GetAttrString(type, "__doc__"));
    EXPECT_STREQ(PyUnicode_AsUTF8(doc.get()), "probe");
}

}  // namespace
