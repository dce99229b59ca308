// Python containers to cell arrays, one converted array per element.
#include "convert/to_array/ContainerConverters.hpp"

#include <vector>

namespace PythonOrvaneDataArray::detail {

std::optional<Array> convertElement(PyObject* item) {
    std::optional<Array> element = ConvertToOrvaneDataArrayFactory::getConverter(item)->convert(item, std::nullopt);
    if (!isValidArr(element)) return std::nullopt;
    return element;
}

std::optional<Array> PyTupleToCell::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyTuple_Check(obj)) return refuseUnsupportedType(obj);
    ContainerDepthGuard depth;
    if (!depth.entered()) return std::nullopt;
    const Py_ssize_t count = PyTuple_Size(obj);
    if (count < 0) return std::nullopt;
    brevant::orvanedata::TypedArray<Array> cell =
        getFactory().createArray<Array>({1, static_cast<size_t>(count)});
    // The cell has one owner while it is filled, so each store goes straight into its storage.
    std::vector<Array>& elements = cell.mutableImpl()->cells();
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyTuple_GetItem(obj, i);  // borrowed
        if (item == nullptr) return std::nullopt;
        std::optional<Array> element = convertElement(item);
        if (!element) return std::nullopt;
        elements[static_cast<size_t>(i)] = std::move(*element);
    }
    return Array(std::move(cell));
}

}  // namespace PythonOrvaneDataArray::detail
