// One DataFrame column to its table variable: the column is classified once by its dtype, then
// written by the writer of that kind (numpy data in one conversion, objects through the element
// converters).
#pragma once

#include <cstddef>
#include <optional>

#include "convert/table/FrameToTablePandas.hpp"
#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail::frame_in {

using brevant::orvanedata::standalone::ClientArrayFactory;

// The writers of one conversion; values are converted with the table's options (a str becomes a
// string scalar).
class ColumnWriter {
public:
    ColumnWriter(ClientArrayFactory& factory, const std::optional<Options>& tableOptions) noexcept
        : factory_(factory), options_(tableOptions) {}

    // The variable of a column of `rows` values (rows > 0): as a rule an n-by-1 array; a
    // "categorical" for a "category" column; one "datetime" of n-by-1 texts for a datetime64
    // column with not-a-time, one "duration" of n-by-1 milliseconds for a timedelta64 one. Empty
    // with the exception pending.
    std::optional<Array> variable(PyObject* series, size_t rows);

    // The row times of a timetable: its time column's numpy values converted as such (one
    // "datetime" of texts). A time zone is refused: the texts could not carry it.
    std::optional<Array> rowTimes(PyObject* series, size_t rows);

    // The n-by-1 array of a list of objects (the values of one column, in row order), by their
    // kinds: gaps are the markers' missing values; the first value that is none gives the kind.
    std::optional<Array> objectsColumn(PyObject* objects, const MissingMarkers& markers);

private:
    std::optional<Array> numpyColumn(PyObject* ndarray, size_t rows, const std::optional<Options>& options);
    std::optional<Array> timeColumn(PyObject* series, const ColumnDtype& dtype, size_t rows);
    std::optional<Array> maskedColumn(PyObject* series, const ColumnDtype& dtype, size_t rows);
    std::optional<Array> objectsOfColumn(PyObject* series, const ColumnDtype& dtype, size_t rows);

    ClientArrayFactory& factory_;
    const std::optional<Options>& options_;
};

}  // namespace PythonOrvaneDataArray::detail::frame_in
