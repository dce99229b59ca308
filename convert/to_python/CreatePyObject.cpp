// Entry point of the array-to-Python direction.
#include "convert/to_python/CreatePyObject.hpp"

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray {

PyObject* createPyObject(const brevant::orvanedata::Array& array) {
    // The factory refuses sparse arrays and kinds without a converter (0, 26, enumerations).
    const detail::ConvertODAToPyObject* converter = detail::ConvertODAToPyObjectFactory::getConverter(array, false);
    if (converter == nullptr) return nullptr;
    return converter->convert(array);
}

}  // namespace PythonOrvaneDataArray
