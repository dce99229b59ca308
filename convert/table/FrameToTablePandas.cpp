// The DataFrame converter's calls into pandas and numpy, and the kind of a column.
#include "convert/table/FrameToTablePandas.hpp"

#include <cmath>
#include <string>

#include "convert/table/TableCalls.hpp"
#include "module/support/Libraries.hpp"
#include "module/support/PythonCompat.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail::frame_in {

using table_calls::callMethod;
using table_calls::keywords;
using table_calls::size;
using table_calls::text;

namespace {

using PythonUtil::Libraries;
using PythonUtil::Library;
using PythonUtil::PyObjectGuardGetter;
using PythonUtil::compat::utf8Of;

// An attribute that may be absent: null without an exception when it is, empty with the exception
// pending when reading it raised.
std::optional<PyObjectWithGuard> optionalAttribute(PyObject* obj, const char* name) {
    PyObjectWithGuard value = PyObjectGuardGetter::getAttrString(obj, name, false);
    if (!value && PyErr_Occurred() != nullptr) return std::nullopt;
    return value;
}

// pandas' nullable numeric arrays (IntegerArray, FloatingArray, BooleanArray), as one tuple for
// isinstance; borrowed, kept for the life of the process like the library cache it comes from.
PyObject* maskedArrayTypes() {
    static PyObject* types = nullptr;
    if (types != nullptr) return types;
    PyObject* arrays = Libraries::attribute(Library::Pandas, "arrays");
    if (arrays == nullptr) return nullptr;
    const char* names[] = {"IntegerArray", "FloatingArray", "BooleanArray"};
    PyObjectWithGuard tuple = PyObjectWithGuard::steal(PyTuple_New(3));
    if (!tuple) return nullptr;
    for (Py_ssize_t i = 0; i < 3; ++i) {
        PyObjectWithGuard type = PyObjectGuardGetter::getAttrString(arrays, names[i], true);
        if (!type || PyTuple_SetItem(tuple.get(), i, type.release()) != 0) return nullptr;
    }
    types = tuple.release();
    return types;
}

// A dtype whose missing value is a float NaN (pandas' "str" dtype) rather than pandas.NA.
std::optional<bool> missingIsNaN(PyObject* dtype) {
    const std::optional<PyObjectWithGuard> naValue = optionalAttribute(dtype, "na_value");
    if (!naValue) return std::nullopt;
    return *naValue && PyFloat_Check(naValue->get()) && std::isnan(PyFloat_AsDouble(naValue->get()));
}

std::optional<bool> hasTimeZone(PyObject* dtype) {
    const std::optional<PyObjectWithGuard> zone = optionalAttribute(dtype, "tz");
    if (!zone) return std::nullopt;
    return *zone && zone->get() != Py_None;
}

// The single-letter kind of a dtype ("f", "M", ...); 0 with the exception pending.
char kindOf(PyObject* dtype) {
    const PyObjectWithGuard kind = PyObjectGuardGetter::getAttrString(dtype, "kind", true);
    if (!kind) return '\0';
    const std::optional<std::string> text = utf8Of(kind.get());
    if (!text || text->size() != 1) {
        raiseError(PyExc_AttributeError, AttributeNotRetrieved, "kind");
        return '\0';
    }
    return (*text)[0];
}

std::optional<std::string> dtypeName(PyObject* dtype) {
    const std::optional<PyObjectWithGuard> name = optionalAttribute(dtype, "name");
    if (!name) return std::nullopt;
    return utf8Of(name->get()).value_or(std::string());
}

ColumnKind numpyKind(char kind) {
    switch (kind) {
        case 'b': case 'i': case 'u': case 'f': case 'c': return ColumnKind::NumpyNumbers;
        case 'M': return ColumnKind::NumpyDatetimes;
        case 'm': return ColumnKind::NumpyTimedeltas;
        case 'O': return ColumnKind::NumpyObjects;
        default: return ColumnKind::Other;
    }
}

}  // namespace

std::optional<MissingMarkers> MissingMarkers::load(bool nanIsMissing) {
    MissingMarkers markers;
    markers.na_ = Libraries::attribute(Library::Pandas, "NA");
    markers.nat_ = markers.na_ != nullptr ? Libraries::attribute(Library::Pandas, "NaT") : nullptr;
    if (markers.nat_ == nullptr) return std::nullopt;
    markers.nanIsMissing_ = nanIsMissing;
    return markers;
}

bool MissingMarkers::isMissing(PyObject* value) const noexcept {
    if (value == Py_None || value == na_ || value == nat_) return true;
    return nanIsMissing_ && PythonUtil::isExactType(value, &PyFloat_Type) && std::isnan(PyFloat_AsDouble(value));
}

int isPandasInstance(PyObject* obj, const char* name) {
    PyObject* type = Libraries::attribute(Library::Pandas, name);
    if (type == nullptr) return -1;
    return PyObject_IsInstance(obj, type);
}

std::optional<ColumnDtype> describeColumn(PyObject* series) {
    ColumnDtype out;
    out.dtype = PyObjectGuardGetter::getAttrString(series, "dtype", true);
    if (!out.dtype) return std::nullopt;
    PyObject* dtype = out.dtype.get();
    PyObject* numpyDtype = Libraries::attribute(Library::Numpy, "dtype");
    if (numpyDtype == nullptr) return std::nullopt;
    const int isNumpy = PyObject_IsInstance(dtype, numpyDtype);
    if (isNumpy < 0) return std::nullopt;
    const std::optional<bool> zoned = hasTimeZone(dtype);
    if (!zoned) return std::nullopt;
    out.zoned = *zoned;

    if (isNumpy == 1) {
        const char kind = kindOf(dtype);
        if (kind == '\0') return std::nullopt;
        out.kind = numpyKind(kind);
    } else {
        const std::optional<std::string> name = dtypeName(dtype);
        if (!name) return std::nullopt;
        if (*name == "category") {
            out.kind = ColumnKind::Categories;
            return out;
        }
        out.values = PyObjectGuardGetter::getAttrString(series, "array", true);
        if (!out.values) return std::nullopt;
        PyObject* masked = maskedArrayTypes();
        const int isMasked = masked != nullptr ? PyObject_IsInstance(out.values.get(), masked) : -1;
        const int isText = isMasked == 0 ? isPandasInstance(dtype, "StringDtype") : 0;
        const int isZoned = isMasked == 0 && isText == 0 ? isPandasInstance(dtype, "DatetimeTZDtype") : 0;
        if (isMasked < 0 || isText < 0 || isZoned < 0) return std::nullopt;
        if (isMasked == 1) {
            out.kind = ColumnKind::MaskedNumbers;
        } else if (isText == 1) {
            const std::optional<bool> nanIsMissing = missingIsNaN(dtype);
            if (!nanIsMissing) return std::nullopt;
            out.kind = ColumnKind::Texts;
            out.nanIsMissing = *nanIsMissing;
        } else if (isZoned == 1) {
            out.kind = ColumnKind::ZonedDatetimes;
        }
    }
    if (out.kind == ColumnKind::Other && !out.values) {
        out.values = PyObjectGuardGetter::getAttrString(series, "array", true);
        if (!out.values) return std::nullopt;
    }
    return out;
}

std::optional<long> firstDatetimeColumn(PyObject* frame) {
    const PyObjectWithGuard dtypes = PyObjectGuardGetter::getAttrString(frame, "dtypes", true);
    if (!dtypes) return std::nullopt;
    const PyObjectWithGuard all = PyObjectWithGuard::steal(PySequence_Tuple(dtypes.get()));
    if (!all) return std::nullopt;
    const Py_ssize_t count = PyTuple_Size(all.get());
    if (count < 0) return std::nullopt;
    for (Py_ssize_t i = 0; i < count; ++i) {
        const char kind = kindOf(PyTuple_GetItem(all.get(), i));
        if (kind == '\0') return std::nullopt;
        if (kind == 'M') return static_cast<long>(i);
    }
    return -1L;
}

PyObjectWithGuard toNumpy(PyObject* series, PyObject* dtype, PyObject* naValue) {
    if (dtype == nullptr) return callMethod(series, "to_numpy");
    const PyObjectWithGuard kwargs = keywords("dtype", dtype);
    if (!kwargs || (naValue != nullptr && PyDict_SetItemString(kwargs.get(), "na_value", naValue) != 0)) return {};
    return callMethod(series, "to_numpy", {}, kwargs.get());
}

PyObjectWithGuard objectsOf(PyObject* series, const ColumnDtype& dtype, size_t rows) {
    if (dtype.kind != ColumnKind::Other) {
        // Boxed as indexing boxes them: Timestamp, Timedelta, the very objects of an object array.
        const PyObjectWithGuard object = text("object");
        const PyObjectWithGuard objects = object ? toNumpy(series, object.get()) : PyObjectWithGuard();
        if (!objects) return {};
        // An object array's tolist() gives its very elements, in one call of numpy's own.
        PyObjectWithGuard list = callMethod(objects.get(), "tolist");
        if (list && !PyList_Check(list.get())) {
            raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "ndarray.tolist");
            return {};
        }
        return list;
    }
    // An array of no type known here: each value as its own indexing gives it, as the column's does.
    PyObjectWithGuard list = PyObjectWithGuard::steal(PyList_New(static_cast<Py_ssize_t>(rows)));
    if (!list) return {};
    for (size_t i = 0; i < rows; ++i) {
        PyObject* item = PySequence_GetItem(dtype.values.get(), static_cast<Py_ssize_t>(i));
        if (item == nullptr) {
            raiseError(PyExc_IndexError, UnableToRetrieveObject, i);
            return {};
        }
        if (PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item) != 0) return {};
    }
    return list;
}

PyObjectWithGuard asColumn(PyObject* ndarray, size_t rows) {
    const PyObjectWithGuard count = size(rows);
    const PyObjectWithGuard one = size(1);
    return callMethod(ndarray, "reshape", {count.get(), one.get()});
}

}  // namespace PythonOrvaneDataArray::detail::frame_in
