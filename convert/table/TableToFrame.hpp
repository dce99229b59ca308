// "table" and "timetable" value objects to pandas DataFrames: the column steps shared by both. The
// two conversions are the value-object dispatch's members convertTable and convertTimeTable
// (convert/to_python/ObjectConverters.hpp), defined with these helpers in TableToFrame.cpp.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "arraymodel/ArrayModel.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

// How a cell variable becomes frame columns.
enum CellMatrixOperation : int {
    // every entry of the first one's kind and dimensions, the first holding other than one element
    // and not char: split like a matrix
    SplitCellIntoColumns = 0,
    // empty, or the first entry one element (not a cell), or char: one column made a numpy array
    CellAsNumpyColumn = 1,
    // the first entry a one-element cell, or entries that differ in kind or dimensions: one column
    // left a Python list
    CellAsListColumn = 2,
};
int determineCellMatrixOperation(const brevant::orvanedata::TypedArray<brevant::orvanedata::Array>& cell);

// A new dict {"dtype": numpy's name of the kind}; null without an exception for a kind numpy has
// no dtype of (numpy then infers one).
PyObject* getNumpyDType(const brevant::orvanedata::ArrayType& kind);

// The column object of one variable's data: pandas.Categorical(data) for a "categorical", else
// numpy.array(data, **kwargs). Where numpy infers a text dtype for a list whose items are not all
// texts, the column is an object array of the items instead. Null with the exception set.
PyObject* createNumpyArray(PyObject* arrayFunction, PyObject* data, PythonUtil::PyObjectWithGuard kwargs,
                           PyObject* pandas, const std::string& className);

// Sets the frame's index to the row names (one str per name, every character kept); the frame
// (borrowed, as passed in), or null with pandas' exception set when it refuses them.
PyObject* updateDataFrameIndex(const brevant::orvanedata::TypedArray<brevant::orvanedata::Array>& rowNames,
                               PyObject* frame);

}  // namespace PythonOrvaneDataArray::detail
