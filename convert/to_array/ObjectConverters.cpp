// orvane.object proxies back to the array they stand for, or to the element they selected.
#include "convert/to_array/ObjectConverters.hpp"

#include "module/OrvaneObject.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

std::optional<Array> PyObjectToObject::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    // The key only says the type is called so: a lookalike has no payload to read.
    if (!PyOrvaneObject_Check(obj)) return refuseUnsupportedType(obj);
    const OrvaneObjectData& data = *orvaneObjectPayload(obj);
    if (data.indices.empty()) return data.array;
    if (data.indices.size() == data.dims.size()) return data.element;
    return raiseError(PyExc_IndexError, NumIndexNotEqualToNumDim, data.indices.size(), data.dims.size());
}

}  // namespace PythonOrvaneDataArray::detail
