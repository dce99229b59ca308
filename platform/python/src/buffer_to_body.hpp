// Copies the data of a buffer-protocol object into a new array body.
#pragma once

#include "element_kinds.hpp"

namespace oxpy {

// A body holding the buffer's values at their logical positions (0-d gives 1-by-1, 1-d gives 1-by-n);
// empty with a Python exception set when the object or its format is not usable.
BodyPtr bodyFromBuffer(PyObject* obj);

}  // namespace oxpy
