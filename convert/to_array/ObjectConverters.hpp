// orvane.object proxies back to the array they stand for, or to the element they selected.
#pragma once

#include <optional>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail {

// Nothing is converted: the result shares the proxy's array (or its 1-by-1 element), and the
// proxy keeps its own handle. A proxy indexed along some but not all dimensions stands for no
// array and is refused with IndexError.
class PyObjectToObject : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

}  // namespace PythonOrvaneDataArray::detail
