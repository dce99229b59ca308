// The module's definition, its method table and its entry function PyInit_tandrel.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string>

#include "module/ModuleFunctions.hpp"
#include "module/Startup.hpp"
#include "module/support/ErrorBoundary.hpp"
#include "module/support/RaiseError.hpp"

namespace {

namespace detail = PythonOrvaneDataArray::detail;

// The C API API version the module is created for.
constexpr int kModuleApiVersion = 1013;

template <typename Function>
PyCFunction asMethod(Function function) {
    // Keyword-taking functions travel in the PyCFunction slot; the flags tell the interpreter.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

PyMethodDef moduleMethods[] = {
    {"py_to_serialized_str", asMethod(detail::py_to_serialized_str), METH_VARARGS | METH_KEYWORDS,
     "Convert tuple of Python objects to protobuf-serialized byte string."},
    {"serialized_str_to_py", asMethod(detail::serialized_str_to_py), METH_VARARGS | METH_KEYWORDS,
     "Convert protobuf-serialized byte string to tuple of Python objects."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "tandrel",      // name
    "tandrel",      // docstring
    -1,             // no per-module state: everything lives in process-wide statics
    moduleMethods,
    nullptr,        // slots
    nullptr,        // traverse
    nullptr,        // clear
    nullptr,        // free
};

std::string describeStartupFailure(const char* details) {
    return detail::formatMessage(detail::text::InitializationFailed, details);
}

}  // namespace

PyMODINIT_FUNC PyInit_tandrel() {
    return PythonUtil::guarded(
        "PyInit_tandrel",
        []() -> PyObject* {
            PythonOrvaneDataArray::initPythonOrvaneDataArray();
            PyObject* module = PyModule_Create2(&moduleDefinition, kModuleApiVersion);
            if (module == nullptr) return detail::raiseError(PyExc_ValueError, detail::text::ModuleNotCreated);
            return module;
        },
        describeStartupFailure);
}
