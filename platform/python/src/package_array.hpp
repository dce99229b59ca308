// The eleven array types of the package: one implementation, one static type object per element kind.
#pragma once

#include "element_kinds.hpp"

namespace oxpy {

struct PackageArrayObject {
    PyObject_HEAD
    Body* body;  // one owned reference
};

// Readies the type objects and adds them to the module under their attribute names.
bool addPackageTypes(PyObject* module);

// The body of a package array (borrowed), or null for any other object; exact types only.
Body* packageArrayBody(PyObject* obj) noexcept;

// A new package array over the body, whose reference it takes over also when it fails.
PyObject* wrapBody(BodyPtr body);

}  // namespace oxpy
