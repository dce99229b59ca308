// Entry points of the Python-to-array direction.
#include "convert/to_array/CreateODA.hpp"

#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

std::optional<Array> createODA(PyObject* obj, const std::optional<Options>& options) {
    if (obj == nullptr) return raiseError(PyExc_RuntimeError, NullNotSupported);
    return ConvertToOrvaneDataArrayFactory::getConverter(obj).convert(obj, options);
}

}  // namespace PythonOrvaneDataArray::detail

namespace PythonOrvaneDataArray {

std::optional<brevant::orvanedata::Array> createOrvaneDataArray(PyObject* obj) {
    return detail::createODA(obj, std::nullopt);
}

}  // namespace PythonOrvaneDataArray
