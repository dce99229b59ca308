// The process-wide cache of the optional libraries and their attributes.
#include "module/support/Libraries.hpp"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module/support/PythonUtil.hpp"

namespace PythonUtil {

namespace {

// Must equal the number of Library enumerators, since indexOf turns an enumerator into an index
// for both modules and versions: Zoneinfo, the last, gives 3. A new enumerator needs this raised
// as well as a case in name().
constexpr int kLibraries = 4;

int indexOf(Library library) noexcept { return static_cast<int>(library); }

// Held for the life of the process (never released: the cache outlives every conversion) and
// guarded by the interpreter lock.
PyObject* modules[kLibraries] = {};

// The cache owns the reference in value while attribute() hands it out borrowed, so an entry must
// stay in place as long as callers may hold the pointer.
struct CachedAttribute {
    Library library;
    std::string name;
    PyObject* value;
};

std::vector<CachedAttribute>& attributes() {
    // Allocated on first use and never deleted, so the list stays valid while other static objects
    // are destroyed at exit.
    static std::vector<CachedAttribute>* cache = new std::vector<CachedAttribute>();
    return *cache;
}

// With known set, an empty version is a final answer: the module was imported but told nothing
// readable.
struct CachedVersion {
    bool known = false;
    std::optional<Libraries::Version> version;
};

CachedVersion versions[kLibraries];

// "1.24.2", "2.0.0rc1", "3.0.0.dev0+123": the leading major and minor numbers.
std::optional<Libraries::Version> parseVersion(const char* text) {
    char* end = nullptr;
    const long major = std::strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits. A dot must follow the major number
    // directly, so "3" or "3rc1" gives no version.
    if (end == text || *end != '.') return std::nullopt;
    const char* minorText = end + 1;
    const long minor = std::strtol(minorText, &end, 10);
    // Whatever follows the minor number is ignored: "1.24rc1" gives 1 and 24. The bounds keep both
    // casts to int lossless, also when strtol clamps an overflowing number.
    if (end == minorText || major < 0 || minor < 0 || major > 10000 || minor > 10000) return std::nullopt;
    return Libraries::Version{static_cast<int>(major), static_cast<int>(minor)};
}

}  // namespace

const char* Libraries::name(Library library) noexcept {
    switch (library) {
        case Library::Numpy: return "numpy";
        case Library::Pandas: return "pandas";
        case Library::Datetime: return "datetime";
        case Library::Zoneinfo: return "zoneinfo";
    }
    return "";
}

PyObject* Libraries::module(Library library, bool setError) {
    PyObject*& cached = modules[indexOf(library)];
    if (cached == nullptr) cached = PyObjectGuardGetter::getModule(name(library), setError).release();
    return cached;
}

PyObject* Libraries::attribute(Library library, const char* attributeName) {
    for (const CachedAttribute& entry : attributes()) {
        if (entry.library == library && entry.name == attributeName) return entry.value;
    }
    PyObject* owner = module(library, true);
    if (owner == nullptr) return nullptr;
    PyObjectWithGuard value = PyObjectGuardGetter::getAttrString(owner, attributeName, true);
    if (!value) return nullptr;
    // Stored before the guard lets go, so that a throwing push_back leaves the reference with the
    // guard.
    attributes().push_back({library, attributeName, value.get()});
    return value.release();
}

std::optional<Libraries::Version> Libraries::version(Library library) {
    CachedVersion& cached = versions[indexOf(library)];
    if (cached.known) return cached.version;
    PyObject* owner = module(library, false);
    // Leaves known unset, so a later call tries the import again.
    if (owner == nullptr) return std::nullopt;
    const PyObjectWithGuard text = PyObjectGuardGetter::getAttrString(owner, "__version__", false);
    const char* utf8 = text && PyUnicode_Check(text.get()) ? PyUnicode_AsUTF8AndSize(text.get(), nullptr) : nullptr;
    if (utf8 == nullptr) {
        PyErr_Clear();
    } else {
        cached.version = parseVersion(utf8);
    }
    cached.known = true;
    return cached.version;
}

}  // namespace PythonUtil
