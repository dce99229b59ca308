// Entry points of the Python-to-array direction.
#include "convert/to_array/CreateODA.hpp"

#include "module/ErrorMessages.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

std::optional<Array> createODA(PyObject* obj, const std::optional<Options>& options) {
    if (obj == nullptr) {
        PythonUtil::setPythonErrorStr(PyExc_RuntimeError, formatMessage(NullNotSupported));
        return std::nullopt;
    }
    return ConvertToOrvaneDataArrayFactory::converterFor(obj).convert(obj, options);
}

}  // namespace PythonOrvaneDataArray::detail

namespace PythonOrvaneDataArray {

std::optional<brevant::orvanedata::Array> createOrvaneDataArray(PyObject* obj) {
    return detail::createODA(obj, std::nullopt);
}

}  // namespace PythonOrvaneDataArray
