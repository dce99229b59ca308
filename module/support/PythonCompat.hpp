// What differs between the full-API build and the stable-ABI (abi3) build of the same sources, in
// one place; everything else calls only functions both builds have.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Headers of 3.12 treat None, True, False and NotImplemented as immortal and return them without a
// new reference, also for a stable-ABI target of 3.11, on which they are counted: such a module
// would free them. These forms always hand out the reference the API promises.
#if defined(Py_LIMITED_API) && Py_LIMITED_API + 0 < 0x030C0000
#undef Py_RETURN_NONE
#undef Py_RETURN_TRUE
#undef Py_RETURN_FALSE
#undef Py_RETURN_NOTIMPLEMENTED
#define Py_RETURN_NONE return Py_NewRef(Py_None)
#define Py_RETURN_TRUE return Py_NewRef(Py_True)
#define Py_RETURN_FALSE return Py_NewRef(Py_False)
#define Py_RETURN_NOTIMPLEMENTED return Py_NewRef(Py_NotImplemented)
#endif

namespace PythonUtil::compat {

// The name stored in the type object (tp_name): "float", "numpy.float64", "orvane.object",
// "ChainMap". The stable ABI has no tp_name; there it is rebuilt from the type's __name__ and
// module so that every type the module meets gets the same text in both builds.
std::string typeName(PyTypeObject* type);

// A str as UTF-8; empty (error cleared) when it is not text or has no UTF-8 form.
std::optional<std::string> utf8Of(PyObject* text);

// The "__module__" entry of the type's own dictionary (base classes not consulted), as a borrowed
// or new reference held by the caller's guard: empty when there is none. An error while reading it
// is cleared and counts as none.
struct ModuleEntry {
    bool present = false;
    std::optional<std::string> text;  // empty when the entry is not text or cannot be encoded
};
ModuleEntry ownModuleEntry(PyTypeObject* type);

// The code points of a str, `width` bytes each (1, 2 or 4): read where they lie in the full-API
// build, copied into scratch as UCS-4 in the stable-ABI build, which has no view of a str's storage.
struct CodePoints {
    const void* data = nullptr;
    size_t length = 0;
    unsigned width = 1;
};
// False (error cleared) when the text cannot be read.
bool codePoints(PyObject* text, CodePoints& out, std::vector<uint32_t>& scratch) noexcept;

}  // namespace PythonUtil::compat
