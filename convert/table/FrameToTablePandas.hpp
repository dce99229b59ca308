// What the DataFrame converter asks of pandas and numpy: the missing-value markers, the kind of a
// column (decided from public types that every pandas from 1.5 to 3.x has) and its values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail::frame_in {

using PythonUtil::PyObjectWithGuard;

// The values that stand for a missing value in a column, by identity: None, pandas.NA and
// pandas.NaT, and for pandas' "str" dtype a float NaN.
class MissingMarkers {
public:
    // Empty with the exception pending when pandas cannot be imported.
    static std::optional<MissingMarkers> load(bool nanIsMissing);
    bool isMissing(PyObject* value) const noexcept;

private:
    PyObject* na_ = nullptr;   // borrowed from the library cache
    PyObject* nat_ = nullptr;
    bool nanIsMissing_ = false;
};

// How a column's values are reached and written, decided once from its dtype.
enum class ColumnKind {
    NumpyNumbers,     // numpy bool, integer, float and complex: one buffer conversion of the column
    NumpyDatetimes,   // numpy datetime64 of any unit
    NumpyTimedeltas,  // numpy timedelta64 of any unit
    NumpyObjects,     // numpy object dtype
    Categories,       // dtype "category"
    MaskedNumbers,    // pandas' nullable Int*, UInt*, Float* and boolean
    Texts,            // pandas' "string" and "str" dtypes
    ZonedDatetimes,   // datetime64 with a time zone
    Other,            // any other dtype: value by value, as indexing the column gives them
};

struct ColumnDtype {
    ColumnKind kind = ColumnKind::Other;
    PyObjectWithGuard dtype;
    PyObjectWithGuard values;    // the column's array (`array`); only read for MaskedNumbers and Other
    bool nanIsMissing = false;   // a float NaN marks a missing text (pandas 3's default "str")
    bool zoned = false;          // the dtype carries a time zone
};

// Empty with the exception pending when the column's dtype cannot be read.
std::optional<ColumnDtype> describeColumn(PyObject* series);

// The first dtype kind of the frame that is "M" (datetime64, zoned or not): its position, -1 for
// none; empty with the exception pending. Reads "dtypes" and the "kind" of each.
std::optional<long> firstDatetimeColumn(PyObject* frame);

// The column's values as a list of the objects that indexing it by position gives (for kind Other
// fetched one by one, through its array); empty with the exception pending.
PyObjectWithGuard objectsOf(PyObject* series, const ColumnDtype& dtype, size_t rows);

// series.to_numpy(), with a dtype (a numpy dtype or its name) and na_value when given.
PyObjectWithGuard toNumpy(PyObject* series, PyObject* dtype = nullptr, PyObject* naValue = nullptr);

// A one-dimensional numpy array as an n-by-1 one (a view: nothing is copied).
PyObjectWithGuard asColumn(PyObject* ndarray, size_t rows);

// isinstance(obj, pandas.<name>) for a public pandas type: -1 with the exception pending.
int isPandasInstance(PyObject* obj, const char* name);

}  // namespace PythonOrvaneDataArray::detail::frame_in
