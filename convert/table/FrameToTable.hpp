// pandas DataFrames to the engine's "table" and "timetable" value objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"
#include "module/support/PythonUtil.hpp"
#include "quisset/Factories.hpp"

namespace PythonOrvaneDataArray::detail {

namespace frame_in {
class FrameColumns;
}

// A DataFrame becomes a "table", or a "timetable" when it has a datetime64 column: the first such
// column gives the row times, every other column a variable, in column order. A row index other
// than RangeIndex(0, n, 1) becomes the leading columns first (as reset_index makes them, on a new
// frame: the caller's stays as it is). Repeated column labels (by their str) get unique new labels,
// which a frame with the default index is given back as its "columns". Registered under
// "pandas.DataFrame" and "pandas.core.frame.DataFrame". Holds no per-call state.
class PyDataFrameToTable : public ConvertToOrvaneDataArray {
public:
    PyDataFrameToTable();

    // The options are not read: every value inside converts with the table's own.
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;

    // A str becomes a string scalar, and the values know they come from a table.
    const std::optional<Options>& getOptionsWithinTable() const noexcept { return optionsWithinTable_; }

    // Whether the frame's index is RangeIndex(0, n, 1) with n > 0; empty with the exception
    // pending (pandas not importable, "index" missing, ...).
    static std::optional<bool> isRowIndexDefault(PyObject* frame);

    // The labels of the frame's columns after new labels were given to the repeated ones: the
    // list (also the frame's new "columns" when a label changed) and each label's str. A label
    // whose str fails or is no valid text fails with that exception; so does a failing write.
    struct ColumnLabels {
        PythonUtil::PyObjectWithGuard list;
        std::vector<PythonUtil::PyObjectWithGuard> texts;
    };
    static std::optional<ColumnLabels> addSuffixToDuplicateColumns(PyObject* frame);

    // The position of the first column of dtype kind "M", -1 when there is none.
    static std::optional<long> getDateTimeColumnIndex(PyObject* frame);

    // The "table" of the frame's first `count` columns; the "timetable" of them whose row times
    // are column `timeColumn` (below count). Every name is made before any column is read.
    std::optional<Array> convertToTable(frame_in::FrameColumns& frame, size_t count) const;
    std::optional<Array> convertToTimeTable(frame_in::FrameColumns& frame, size_t count, size_t timeColumn) const;

    // The variable of one column (a pandas Series) into target; false with the exception pending.
    bool processColumnData(PyObject* series, Array& target,
                           brevant::orvanedata::standalone::ClientArrayFactory& factory) const;

    // The "categorical" of an n-by-1 string array (a column's texts, gaps as empty texts).
    static std::optional<Array> handleCategoricalColumn(Array& column,
                                                        brevant::orvanedata::standalone::ClientArrayFactory& factory);

private:
    std::optional<Array> convertFrame(PyObject* frame) const;

    std::optional<Options> optionsWithinTable_;
};

}  // namespace PythonOrvaneDataArray::detail
