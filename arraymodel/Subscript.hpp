// Subscript indexing: column-major linear index of a subscript list, checked against the dimensions.
#pragma once

#include "arraymodel/Exception.hpp"

#include <cstddef>
#include <vector>

namespace brevant::orvanedata {

// The first subscript varies fastest. A count that differs from the dimensions, or a subscript not
// below its dimension, throws EArrayIndexOutOfRange; no dimensions give index 0.
inline size_t linearIndexOf(const std::vector<size_t>& subscripts, const std::vector<size_t>& dims) {
    if (subscripts.size() != dims.size()) throw EArrayIndexOutOfRange();
    size_t index = 0;
    size_t stride = 1;
    for (size_t k = 0; k < subscripts.size(); ++k) {
        if (subscripts[k] >= dims[k]) throw EArrayIndexOutOfRange();
        index += subscripts[k] * stride;
        stride *= dims[k];
    }
    return index;
}

}  // namespace brevant::orvanedata
