// Numeric and logical table variables to numpy columns, straight from the arrays' storage.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

// LOGICAL and DOUBLE to COMPLEX_UINT64: the kinds whose elements are plain numbers.
bool isNumericKind(brevant::orvanedata::ArrayType kind) noexcept;

// numpy's dtype of a kind ("bool", "float64", ..., "complex64"); null for the kinds numpy has none
// of (the complex integer kinds, texts, containers, objects).
const char* numpyDTypeName(brevant::orvanedata::ArrayType kind) noexcept;

// A one-dimensional numpy array of `count` elements of a numeric or logical array, from element
// `first` on in column-major order: of the kind's own dtype, complex integers as complex128 (the
// values numpy gives for their Python complex numbers). Empty with the exception set. The range
// must lie inside the array.
PythonUtil::PyObjectWithGuard numericToNumpyVector(const brevant::orvanedata::Array& array, size_t first,
                                                   size_t count);

// The whole of a numeric or logical array as a one-dimensional numpy array of numericToNumpyVector's
// dtype, column-major. A kind numpy has a dtype of is shown to numpy through the array package, so
// that the vector reads the array's own storage (read-only, kept alive by the vector) for the frame
// to copy; the complex integers are written into a vector of their own.
PythonUtil::PyObjectWithGuard numericToNumpyColumn(const brevant::orvanedata::Array& array);

// The element offsets of sub-columns after a row-major split: sub-column j of an r-by-d1-by-...-dk
// array reshaped row-major to r rows starts at element r * offsets[j] (each sub-column is
// contiguous in column-major storage). One entry per position of the trailing dimensions.
std::vector<size_t> trailingColumnOffsets(const std::vector<size_t>& dims);

// Cell entries of one numeric kind and one shape, stacked in cell order and reshaped row-major to
// `rows` rows of `subColumns` values, as numpy stacks each entry with its own shape: sub-column j as
// a one-dimensional numpy array (dtype as numericToNumpyVector). rows * subColumns must be the
// number of entries times the elements of one.
PythonUtil::PyObjectWithGuard stackedEntriesToNumpyVector(const std::vector<brevant::orvanedata::Array>& entries,
                                                          size_t rows, size_t subColumns, size_t j);

}  // namespace PythonOrvaneDataArray::detail
