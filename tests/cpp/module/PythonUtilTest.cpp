// The Python utilities against an embedded interpreter: getters, raising, type keys, guards.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "module/support/PythonUtil.hpp"
#include "support/EmbeddedPython.hpp"
#include "module/support/ScopeGuard.hpp"

namespace {

using PythonUtil::PyObjectGuardGetter;
using PythonUtil::PyObjectWithGuard;

// Runs Python statements in __main__ and gives the value of an expression afterwards.
PyObjectWithGuard evaluate(const std::string& statements, const char* expression) {
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    PyObject* globals = PyModule_GetDict(main);       // borrowed
    PyObjectWithGuard ran = PyObjectWithGuard::steal(
        PyRun_String(statements.c_str(), Py_file_input, globals, globals));
    if (!ran) {
        PyErr_Print();
        throw std::runtime_error("statements failed: " + statements);
    }
    PyObjectWithGuard value =
        PyObjectWithGuard::steal(PyRun_String(expression, Py_eval_input, globals, globals));
    if (!value) {
        PyErr_Print();
        throw std::runtime_error(std::string("expression failed: ") + expression);
    }
    return value;
}

struct PendingError {
    PyObjectWithGuard type;
    PyObjectWithGuard value;
    std::string text;
};

// Takes the pending exception (clearing it) with its str().
PendingError takeError() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PythonUtil::pyXDecRef(traceback);
    PendingError error{PyObjectWithGuard::steal(type), PyObjectWithGuard::steal(value), {}};
    if (error.value) {
        PyObjectWithGuard text = PyObjectWithGuard::steal(PyObject_Str(error.value.get()));
        Py_ssize_t size = 0;
        const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
        if (utf8 != nullptr) error.text.assign(utf8, static_cast<size_t>(size));
    }
    PyErr_Clear();
    return error;
}

std::string attributeText(PyObject* obj, const char* name) {
    PyObjectWithGuard attribute = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, name));
    if (!attribute) return "<missing>";
    PyObjectWithGuard text = PyObjectWithGuard::steal(PyObject_Str(attribute.get()));
    return PyUnicode_AsUTF8(text.get());
}

TEST(PyObjectGuardGetter, MissingAttributeRaisesOnlyWhenAsked) {
    PyObjectWithGuard object = evaluate("", "object()");
    PyObjectWithGuard quiet = PyObjectGuardGetter::getAttrString(object.get(), "nope", false);
    EXPECT_FALSE(quiet);
    EXPECT_EQ(PyErr_Occurred(), nullptr);

    PyObjectWithGuard loud = PyObjectGuardGetter::getAttrString(object.get(), "nope", true);
    EXPECT_FALSE(loud);
    PendingError error = takeError();
    EXPECT_EQ(error.type.get(), PyExc_AttributeError);
    EXPECT_EQ(error.text, "unable to retrieve attribute 'nope'");
}

TEST(PyObjectGuardGetter, AttributeLookupClearsAnEarlierError) {
    PyObjectWithGuard object = evaluate("", "1j");
    PyErr_SetString(PyExc_KeyError, "stale");
    PyObjectWithGuard real = PyObjectGuardGetter::getAttrString(object.get(), "real", true);
    ASSERT_TRUE(real);
    EXPECT_TRUE(real.owned);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_FALSE(PyObjectGuardGetter::getAttrString(nullptr, "real", true));
    EXPECT_FALSE(PyObjectGuardGetter::getAttrString(object.get(), "", true));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(PyObjectGuardGetter, AnErrorRaisedByTheAttributesOwnCodeStaysPending) {
    PyObjectWithGuard object = evaluate(R"(
class _Property:
    @property
    def broken(self):
        raise ValueError('from the property')
    @property
    def missing(self):
        raise AttributeError('gone')
)",
                                        "_Property()");
    for (bool setError : {false, true}) {
        EXPECT_FALSE(PyObjectGuardGetter::getAttrString(object.get(), "broken", setError));
        PendingError error = takeError();
        EXPECT_EQ(error.type.get(), PyExc_ValueError) << setError;
        EXPECT_EQ(error.text, "from the property");
    }
    // An AttributeError from a property is a missing attribute like any other.
    EXPECT_FALSE(PyObjectGuardGetter::getAttrString(object.get(), "missing", false));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_FALSE(PyObjectGuardGetter::getAttrString(object.get(), "missing", true));
    EXPECT_EQ(takeError().text, "unable to retrieve attribute 'missing'");
}

TEST(PyObjectGuardGetter, FailedImportRaisesItsOwnImportError) {
    evaluate(R"(
import sys, types, importlib.abc, importlib.machinery
class _Raising(importlib.abc.MetaPathFinder, importlib.abc.Loader):
    def find_spec(self, name, path, target=None):
        return importlib.machinery.ModuleSpec(name, self) if name == 'raises_on_import' else None
    def create_module(self, spec):
        return None
    def exec_module(self, module):
        raise ValueError('inside the module')
sys.meta_path.insert(0, _Raising())
)",
             "None");
    for (const char* name : {"raises_on_import", "no_such_module_anywhere"}) {
        PyObjectWithGuard module = PyObjectGuardGetter::getModule(name, true);
        EXPECT_FALSE(module);
        PendingError error = takeError();
        EXPECT_EQ(error.type.get(), PyExc_ImportError) << name;
        EXPECT_EQ(error.text, std::string("failed to import module '") + name + "'");
    }
    EXPECT_FALSE(PyObjectGuardGetter::getModule("raises_on_import", false));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_TRUE(PyObjectGuardGetter::getModule("math", true));
}

TEST(PyObjectGuardGetter, FailedMethodCallBecomesAttributeError) {
    PyObjectWithGuard object = evaluate(R"(
class _Raiser:
    def boom(self):
        raise ValueError('own')
    def fine(self):
        return 42
)",
                                        "_Raiser()");
    EXPECT_FALSE(PyObjectGuardGetter::callMethodNoArgs(object.get(), "boom"));
    PendingError error = takeError();
    EXPECT_EQ(error.type.get(), PyExc_AttributeError);
    EXPECT_EQ(error.text, "unable to call method 'boom'");

    PyObjectWithGuard fine = PyObjectGuardGetter::callMethodNoArgs(object.get(), "fine");
    ASSERT_TRUE(fine);
    EXPECT_EQ(PyLong_AsLong(fine.get()), 42);
}

TEST(TypeKey, FollowsTheTypesOwnModuleEntry) {
    evaluate(R"(
import datetime, collections
class Plain: pass
class Builtin: pass
Builtin.__module__ = 'builtins'
class Derived(dict): pass
ChainMap = type('ChainMap', (), {})
)",
             "None");
    const struct {
        const char* expression;
        const char* key;
    } cases[] = {
        {"1.5", "float"},
        {"{}", "dict"},
        {"None", "NoneType"},
        {"True", "bool"},
        {"Plain()", "__main__.Plain"},
        {"Builtin()", "Builtin"},
        {"Derived()", "__main__.Derived"},
        {"datetime.datetime(2020, 1, 1)", "datetime.datetime"},
        {"collections.OrderedDict()", "collections.OrderedDict"},
        {"collections.ChainMap()", "collections.ChainMap"},
    };
    for (const auto& c : cases) {
        PyObjectWithGuard value = evaluate("", c.expression);
        const std::optional<std::string> key = PythonUtil::getTypeKey(value.get());
        ASSERT_TRUE(key.has_value()) << c.expression;
        EXPECT_EQ(*key, c.key) << c.expression;
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}

TEST(TypeKey, EmptyOrNonTextModuleEntryIsRefused) {
    for (const char* module : {"5", "''", "b'mod'"}) {
        PyObjectWithGuard value = evaluate(std::string("class Odd: pass\nOdd.__module__ = ") + module,
                                           "Odd()");
        EXPECT_FALSE(PythonUtil::getTypeKey(value.get()).has_value()) << module;
        PendingError error = takeError();
        EXPECT_EQ(error.type.get(), PyExc_TypeError);
        EXPECT_EQ(error.text, "conversion of Python data type 'Odd' to ORVANE not supported");
    }
    EXPECT_FALSE(PythonUtil::getTypeKey(nullptr).has_value());
    PendingError error = takeError();
    EXPECT_EQ(error.type.get(), PyExc_TypeError);
    EXPECT_EQ(error.text, "passing null Python object pointer to ORVANE not supported");
}

TEST(TypeNames, CheckByNameMatchesTheBareTypeName) {
    PyObjectWithGuard local = evaluate("class ChainMap: pass", "ChainMap()");
    PyObjectWithGuard standard = evaluate("import collections", "collections.ChainMap()");
    PyObjectWithGuard sub = evaluate("class Sub(ChainMap): pass", "Sub()");
    using PythonOrvaneDataArray::detail::checkByName;
    using PythonOrvaneDataArray::detail::getQualifiedName;
    EXPECT_TRUE(checkByName(local.get(), "ChainMap"));
    EXPECT_TRUE(checkByName(standard.get(), "ChainMap"));
    EXPECT_FALSE(checkByName(sub.get(), "ChainMap"));
    EXPECT_FALSE(checkByName(local.get(), "ChainMa"));
    EXPECT_FALSE(checkByName(nullptr, "ChainMap"));
    EXPECT_EQ(getQualifiedName(sub.get()), "Sub");
}

TEST(Raising, LastRaisedWinsAndTextsSurviveOddBytes) {
    PythonUtil::setPythonErrorStr(PyExc_ValueError, "first");
    PythonUtil::setPythonErrorStr(PyExc_IndexError, std::string("se\0cond", 7));
    PendingError error = takeError();
    EXPECT_EQ(error.type.get(), PyExc_IndexError);
    EXPECT_EQ(error.text, std::string("se\0cond", 7));

    PythonUtil::setPythonErrorStr(PyExc_ValueError, "caf\xe9");
    error = takeError();
    EXPECT_EQ(error.text, "caf\xef\xbf\xbd");  // the undecodable byte is replaced, not the text lost

    PythonUtil::setPythonErrorUstr(PyExc_TypeError, u"na\u00efve \U0001F600x");
    error = takeError();
    EXPECT_EQ(error.type.get(), PyExc_TypeError);
    EXPECT_EQ(error.text, "nave x");
}

TEST(Raising, UnicodeDecodeErrorIsARealOneWithTheTextAsReason) {
    PythonUtil::setPythonErrorStr(PyExc_UnicodeDecodeError, "unable to convert names");
    PendingError error = takeError();
    EXPECT_EQ(error.type.get(), PyExc_UnicodeDecodeError);
    ASSERT_TRUE(PyObject_IsInstance(error.value.get(), PyExc_UnicodeDecodeError));
    EXPECT_EQ(attributeText(error.value.get(), "reason"), "unable to convert names");

    // A pending decode error lends its input and range.
    PyObjectWithGuard bytes = PyObjectWithGuard::steal(PyBytes_FromString("ab\xff"));
    EXPECT_EQ(PyUnicode_FromEncodedObject(bytes.get(), "utf-8", "strict"), nullptr);
    PythonUtil::setPythonErrorStr(PyExc_UnicodeDecodeError, "own reason");
    error = takeError();
    ASSERT_EQ(error.type.get(), PyExc_UnicodeDecodeError);
    EXPECT_EQ(attributeText(error.value.get(), "reason"), "own reason");
    EXPECT_EQ(attributeText(error.value.get(), "start"), "2");
    EXPECT_EQ(attributeText(error.value.get(), "object"), "b'ab\\xff'");
}

TEST(UstrToAsciiStr, DropsEveryUnitOutsideAscii) {
    EXPECT_EQ(PythonUtil::ustrToAsciiStr(u"a\u00e9b\U0001F600c\u007f"), "abc\x7f");
    EXPECT_EQ(PythonUtil::ustrToAsciiStr(u""), "");
}

TEST(PyObjectWithGuard, ReleasesOnlyWhatItOwns) {
    PyObjectWithGuard list = evaluate("", "[]");
    const Py_ssize_t before = Py_REFCNT(list.get());
    {
        Py_IncRef(list.get());
        PyObjectWithGuard owned = PyObjectWithGuard::steal(list.get());
        PyObjectWithGuard borrowed = PyObjectWithGuard::borrow(list.get());
        PyObjectWithGuard moved = std::move(owned);
        EXPECT_EQ(owned.obj, nullptr);
        EXPECT_EQ(Py_REFCNT(list.get()), before + 1);
    }
    EXPECT_EQ(Py_REFCNT(list.get()), before);

    PyObjectWithGuard borrowed = PyObjectWithGuard::borrow(list.get());
    PyObject* taken = borrowed.release();  // a borrowed reference is handed out as a new one
    EXPECT_EQ(Py_REFCNT(list.get()), before + 1);
    Py_DecRef(taken);
}

TEST(ScopeGuard, RunsOnceUnlessDismissedAndSwallowsThrows) {
    int runs = 0;
    { brevant::core::util::scope_guard guard([&] { ++runs; }); }
    EXPECT_EQ(runs, 1);
    {
        brevant::core::util::scope_guard guard([&] { ++runs; });
        guard.dismiss();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_NO_THROW({
        brevant::core::util::scope_guard guard([&] {
            ++runs;
            throw std::runtime_error("clean-up failed");
        });
    });
    EXPECT_EQ(runs, 2);
}

}  // namespace
