// The cache of the optional libraries against an embedded interpreter: one import per process,
// failures tried again, attributes kept, versions read once.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <string>

#include "module/support/Libraries.hpp"
#include "module/support/PythonUtil.hpp"
#include "support/EmbeddedPython.hpp"
#include "support/PythonErrors.hpp"

namespace {

using PythonUtil::Libraries;
using PythonUtil::Library;
using PythonUtil::PyObjectWithGuard;

// Runs Python statements in __main__.
void run(const char* statements) {
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));  // borrowed
    PyObjectWithGuard ran = PyObjectWithGuard::steal(PyRun_String(statements, Py_file_input, globals, globals));
    if (!ran) PyErr_Print();
    ASSERT_TRUE(ran);
}

PyObject* fromMain(const char* name) {
    return PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);  // borrowed
}

using tandrel_test::takeError;

TEST(Libraries, AFailedImportIsTriedAgainNextTime) {
    run("import sys\n_saved = sys.modules.pop('zoneinfo', None)\nsys.modules['zoneinfo'] = None\n");
    EXPECT_EQ(Libraries::module(Library::Zoneinfo, false), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_EQ(Libraries::module(Library::Zoneinfo, true), nullptr);
    EXPECT_EQ(takeError(), "ImportError: failed to import module 'zoneinfo'");
    EXPECT_EQ(Libraries::attribute(Library::Zoneinfo, "ZoneInfo"), nullptr);
    EXPECT_EQ(takeError(), "ImportError: failed to import module 'zoneinfo'");

    run("del sys.modules['zoneinfo']\nif _saved is not None: sys.modules['zoneinfo'] = _saved\nimport zoneinfo\n");
    EXPECT_EQ(Libraries::module(Library::Zoneinfo, true), fromMain("zoneinfo"));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(Libraries, ModulesAndAttributesAreImportedOnceAndKept) {
    run("import datetime\n");
    PyObject* datetime = Libraries::module(Library::Datetime, true);
    EXPECT_EQ(datetime, fromMain("datetime"));
    EXPECT_EQ(Libraries::module(Library::Datetime, false), datetime);
    PyObject* timedelta = Libraries::attribute(Library::Datetime, "timedelta");
    ASSERT_NE(timedelta, nullptr);
    EXPECT_EQ(timedelta, PyObject_GetAttrString(datetime, "timedelta"));
    Py_DecRef(timedelta);
    // Kept: a later change of the module does not reach the cache.
    run("_kept = datetime.timedelta\ndatetime.timedelta = None\n");
    EXPECT_EQ(Libraries::attribute(Library::Datetime, "timedelta"), fromMain("_kept"));
    run("datetime.timedelta = _kept\n");
}

TEST(Libraries, AMissingAttributeIsNamedEachTime) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Libraries::attribute(Library::Datetime, "no_such_thing"), nullptr);
        EXPECT_EQ(takeError(), "AttributeError: unable to retrieve attribute 'no_such_thing'");
    }
}

TEST(Libraries, VersionsAreMajorAndMinorOfTheModule) {
    EXPECT_FALSE(Libraries::version(Library::Datetime));  // no __version__
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    // A stand-in module: the version texts of release candidates and builds have more after them.
    run("import sys, types\n_pandas = types.ModuleType('pandas')\n_pandas.__version__ = '2.10.0rc1+g1234'\n"
        "sys.modules['pandas'] = _pandas\n");
    const std::optional<Libraries::Version> pandas = Libraries::version(Library::Pandas);
    ASSERT_TRUE(pandas);
    EXPECT_EQ(pandas->major, 2);
    EXPECT_EQ(pandas->minor, 10);
    // Read once: a later change of the module is not seen.
    run("_pandas.__version__ = '3.0.0'\n");
    EXPECT_EQ(Libraries::version(Library::Pandas)->major, 2);
}

}  // namespace
