// Cell arrays to lists and struct elements to dicts, their contents converted recursively.
#pragma once

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// A 1-by-N or M-by-1 cell as a list; an element without elements becomes [] whatever its kind.
class CellToPyList : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
};

// One struct element as a dict in field order: the only element of a 1-by-1 struct, or element
// `index` of any struct once setIndex has been called.
class StructToPyDict : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
    void setIndex(size_t index) noexcept {
        index_ = index;
        indexSet_ = true;
    }

private:
    bool indexSet_ = false;
    size_t index_ = 0;
};

// The converter of `array` from the factory's maps, applied; null with the exception set.
PyObject* convertNested(const Array& array);

}  // namespace PythonOrvaneDataArray::detail
