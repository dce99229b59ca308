// numpy, pandas, datetime and zoneinfo: imported on first use, kept for the life of the process,
// and the answers that differ between their versions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

namespace PythonUtil {

enum class Library { Numpy, Pandas, Datetime, Zoneinfo };

// Every import of these libraries goes through here, so that a conversion pays for the import
// machinery once per process, not once per value. Only successes are kept: a library that could
// not be imported is tried again next time. All calls need the interpreter lock.
class Libraries {
public:
    struct Version {
        int major = 0;
        int minor = 0;
    };

    // The module name as given to the import ("numpy", ...).
    static const char* name(Library library) noexcept;

    // The module, borrowed from the cache. Null when it cannot be imported: with setError the
    // ImportError "failed to import module '<name>'" is pending, otherwise nothing is.
    static PyObject* module(Library library, bool setError);

    // An attribute of the module (a function, a type, a constant), borrowed from the cache. Null
    // with an exception pending: the ImportError above, or AttributeError "unable to retrieve
    // attribute '<attribute>'".
    static PyObject* attribute(Library library, const char* attributeName);

    // major.minor of the module's __version__ (numpy 1.24 or 2.x, pandas 1.5, 2 or 3). Empty,
    // with nothing pending, when the module cannot be imported or tells no readable version.
    static std::optional<Version> version(Library library);
};

}  // namespace PythonUtil
