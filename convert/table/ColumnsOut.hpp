// The columns of a frame made from a table: their names as they are made, variables of more than
// one column split into numbered columns, and the dict of unique names the frame is built from.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

// The naming state of one table conversion: the finished column objects, the name of each (entry k
// names item k of the list), and for every name whether it has occurred exactly once so far.
struct FrameColumns {
    PythonUtil::PyObjectWithGuard list = PythonUtil::PyObjectWithGuard::steal(PyList_New(0));
    std::vector<std::u16string> names;
    std::unordered_map<std::u16string, bool> once;
};

// Records a column name: appended to the names, and marked as occurring once, or no longer once.
bool& addAndTrackColName(std::vector<std::u16string>& names, std::unordered_map<std::u16string, bool>& once,
                         const std::u16string& name);

// Records the name and appends the column (a new reference, or null with the exception set).
bool appendColumn(FrameColumns& columns, const std::u16string& name, PythonUtil::PyObjectWithGuard column);

// Splits a variable of `rows` rows into `subColumns` frame columns name_1, name_2, ...: its matrix
// form reshaped row-major to rows by subColumns, so that sub-column j + 1 of an r-by-p-by-q variable
// holds position (j / q, j mod q) of the trailing dimensions. Numeric and logical variables, and
// cells of equal numeric entries, are split in C++ from their storage; everything else through its
// converter and numpy (a cell of other entries stacked by numpy). 0 when every sub-column was
// appended; 1 on failure, with no exception left pending (the caller raises its own).
int flattenMultiDimensionalColumn(const brevant::orvanedata::Array& variable, FrameColumns& columns,
                                  const std::u16string& name, size_t subColumns, size_t rows);

// Appends column j of a numpy array of rows by subColumns as name_(j + 1), for every j. 0 on
// success, 1 on failure (exception set).
int extractAndAppendColumns(PyObject* reshaped, FrameColumns& columns, const std::u16string& name, size_t subColumns,
                            size_t rows);

// A new dict of the columns under unique keys, in column order: a name that occurred once is its
// own key; every occurrence of a repeated name gets name + "_" + a counter, the first one included,
// the counter skipping a key that a name occurring once has or that an earlier column took. Null
// with the exception set.
PyObject* createDataDictWithUniqueNames(const FrameColumns& columns);

}  // namespace PythonOrvaneDataArray::detail
