// libFuzzer target: result bytes through the module's serialized_str_to_py in an embedded
// interpreter, with every promise on the outcome checked by tests/python/resultcheck.py (both
// routes, the values used as a caller would, the echo through py_to_serialized_str).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

PyObject* check = nullptr;  // resultcheck.check, held for the life of the process
int standardError = -1;     // the real standard error, for the sanitizers and for faults

// The module reports every refused message on the standard error; a fuzzing run refuses most of
// them, so the reports go to /dev/null while an input runs.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        dup2(standardError, 2);
    }
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    if (PyErr_Occurred()) PyErr_Print();
    std::fflush(stderr);
    std::abort();
}

void prependPath(PyObject* path, const char* directory) {
    PyObject* text = PyUnicode_FromString(directory);
    if (text == nullptr || PyList_Insert(path, 0, text) != 0) fail("cannot extend sys.path");
    Py_DECREF(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every Python object its own allocation, so that AddressSanitizer sees an object used after
    // its last reference went, and the leak check an object whose reference was never dropped.
    setenv("PYTHONMALLOC", "malloc", 1);
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    Py_InitializeEx(0);
    PyObject* path = PySys_GetObject("path");  // borrowed
    if (path == nullptr) fail("no sys.path");
    prependPath(path, TANDREL_TEST_PYTHON_SOURCE_DIR);
    prependPath(path, TANDREL_PYTHON_DIR);
    PyObject* module = PyImport_ImportModule("resultcheck");
    if (module == nullptr) fail("cannot import resultcheck");
    check = PyObject_GetAttrString(module, "check");
    Py_DECREF(module);
    if (check == nullptr) fail("resultcheck has no check");
    standardError = dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(standardError)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data), static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) fail("cannot make the input's bytes");
    PyObject* outcome = nullptr;
    {
        const QuietStandardError quiet;
        outcome = PyObject_CallOneArg(check, bytes);
    }
    Py_DECREF(bytes);
    if (outcome == nullptr) fail("resultcheck found a fault:");
    Py_DECREF(outcome);
    return 0;
}
