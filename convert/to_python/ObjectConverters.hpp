// Value objects and handle references to Python: by class name, or as the generic orvane.object.
#pragma once

#include <string>

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// Value objects go to the conversion of their class (the whole array's class, compared exactly);
// "missing" gives None; any other class, and every handle-reference array, comes back as an
// orvane.object proxy holding the array unchanged.
class OrvaneObjectToPyObject : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;

    // A new orvane.object sharing the array, with its kind and dimensions; null with the
    // exception set.
    PyObject* convertToGenericOrvaneDotObject(const Array& array) const;

    // One class-specific conversion of a value-object array.
    using ClassConversion = PyObject* (OrvaneObjectToPyObject::*)(const Array& array) const;
    // The conversion for an exact class name (case and full length), or null for a class
    // without one of its own.
    static ClassConversion conversionForClass(const std::string& className) noexcept;

    // A "dictionary" value object as a new orvane.dictionary (DictionaryConverters.cpp).
    PyObject* convertDictionary(const Array& array) const;

private:
    PyObject* convertMissing(const Array& array) const;
};

}  // namespace PythonOrvaneDataArray::detail
