// One DataFrame column to its table variable, by the kind of the column.
#include "convert/table/FrameToTableColumns.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/common/DateTimeArithmetic.hpp"
#include "convert/table/FrameToTableCategorical.hpp"
#include "convert/table/TableCalls.hpp"
#include "convert/to_array/DictionaryConverters.hpp"
#include "convert/to_array/ScalarConverters.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail::frame_in {

using table_calls::callMethod;
using table_calls::text;

namespace {

namespace od = brevant::orvanedata;
using PythonUtil::PyObjectGuardGetter;
using String = od::optional<std::u16string>;

// Logical and numeric (complex included): the kinds of a typed n-by-1 column.
bool isFlatKind(ArrayType kind) noexcept { return kind == ArrayType::LOGICAL || isArithmeticType(kind); }

// Logical, double, single and the integers: the kinds whose gaps a double column can hold as NaN.
bool isRealOrLogical(ArrayType kind) noexcept {
    return kind == ArrayType::LOGICAL || isWithinRangeInclusive(kind, ArrayType::DOUBLE, ArrayType::UINT64);
}

// Element 0 of a one-element array of such a kind, as a double.
double firstAsDouble(const Array& array) {
    using K = ArrayType;
    switch (array.getType()) {
        case K::LOGICAL: return od::raw::flatElement<bool>(array, 0) ? 1.0 : 0.0;
        case K::SINGLE: return static_cast<double>(od::raw::flatElement<float>(array, 0));
        case K::INT8: return static_cast<double>(od::raw::flatElement<int8_t>(array, 0));
        case K::UINT8: return static_cast<double>(od::raw::flatElement<uint8_t>(array, 0));
        case K::INT16: return static_cast<double>(od::raw::flatElement<int16_t>(array, 0));
        case K::UINT16: return static_cast<double>(od::raw::flatElement<uint16_t>(array, 0));
        case K::INT32: return static_cast<double>(od::raw::flatElement<int32_t>(array, 0));
        case K::UINT32: return static_cast<double>(od::raw::flatElement<uint32_t>(array, 0));
        case K::INT64: return static_cast<double>(od::raw::flatElement<int64_t>(array, 0));
        case K::UINT64: return static_cast<double>(od::raw::flatElement<uint64_t>(array, 0));
        default: return od::raw::flatElement<double>(array, 0);
    }
}

// A value of the column that cannot be written: the TypeError that names its type, in place of
// whatever its conversion raised.
std::optional<Array> refuseValue(PyObject* value) {
    return raiseError(PyExc_TypeError, UnsupportedDataFrameColumnTypeError, getUnqualifiedName(value));
}

// The rules of one list of objects: scanned once, then written by the rule of its kind.
class ObjectsColumn {
public:
    ObjectsColumn(ClientArrayFactory& factory, const std::optional<Options>& options, PyObject* objects,
                  const MissingMarkers& markers)
        : factory_(factory), options_(options), objects_(objects), markers_(markers),
          rows_(static_cast<size_t>(PyList_Size(objects))) {}

    std::optional<Array> write() {
        scan();
        if (first_ == rows_) return missingOnly();
        PyObject* firstValue = item(first_);
        const std::optional<Array> converted =
            ConvertToOrvaneDataArrayFactory::getConverter(firstValue).convert(firstValue, std::nullopt);
        if (!isValidArr(converted)) return raisedAlready();
        const ArrayType kind = converted->getType();
        const bool texts = firstType_ == &PyUnicode_Type;
        if (heterogeneous_) return cells();
        if (hasMissing_) {
            if (isRealOrLogical(kind)) return doublesWithGaps();
            if (texts) return strings();
            return cells();  // refused at its first gap
        }
        if (texts) return strings();
        if (isFlatKind(kind)) return typed(kind);
        return cells();
    }

private:
    PyObject* item(size_t i) const { return PyList_GetItem(objects_, static_cast<Py_ssize_t>(i)); }

    // Gaps in every row, row 0 included; types compared with the first value that is no gap.
    void scan() {
        first_ = rows_;
        for (size_t i = 0; i < rows_; ++i) {
            PyObject* value = item(i);
            if (markers_.isMissing(value)) {
                hasMissing_ = true;
            } else if (first_ == rows_) {
                first_ = i;
                firstType_ = Py_TYPE(value);
            } else if (Py_TYPE(value) != firstType_) {
                heterogeneous_ = true;
            }
            if (hasMissing_ && heterogeneous_) return;
        }
    }

    std::optional<Array> converted(PyObject* value) const {
        std::optional<Array> array = createODA(value, options_);
        if (!isValidArr(array)) return refuseValue(value);
        return array;
    }

    std::optional<Array> missingOnly() {
        Array column = factory_.createArrayForFilling<double>({rows_, 1});
        double* out = od::raw::mutableFlatData<double>(column);
        for (size_t i = 0; i < rows_; ++i) out[i] = std::nan("");
        return column;
    }

    // Each value's whole array; a gap has none and refuses the column.
    std::optional<Array> cells() {
        std::vector<Array> elements;
        elements.reserve(rows_);
        for (size_t i = 0; i < rows_; ++i) {
            PyObject* value = item(i);
            if (markers_.isMissing(value)) return refuseValue(value);
            std::optional<Array> array = converted(value);
            if (!array) return std::nullopt;
            elements.push_back(std::move(*array));
        }
        return Array(factory_.createCellFromElements({rows_, 1}, std::move(elements)));
    }

    // Texts (every value a str): a gap is the empty string. Written in place: one array, no copy.
    std::optional<Array> strings() {
        Array column = factory_.createArray(ArrayType::ORVANE_STRING, {rows_, 1});
        std::vector<String>& elements = od::raw::mutableStringElements(column);
        for (size_t i = 0; i < rows_; ++i) {
            PyObject* value = item(i);
            if (markers_.isMissing(value)) {
                elements[i].emplace();
                continue;
            }
            std::optional<std::u16string> text = convertPyStrToUstring(value);
            if (!text) return refuseValue(value);
            elements[i] = std::move(*text);
        }
        return column;
    }

    // One element of the column's kind per value, written by the key and value visitor; any other
    // value makes the column a cell.
    std::optional<Array> typed(ArrayType kind) {
        Array column = factory_.createArray(kind, {rows_, 1});
        for (size_t i = 0; i < rows_; ++i) {
            std::optional<Array> array = converted(item(i));
            if (!array) return std::nullopt;
            if (array->getType() != kind || array->getNumberOfElements() != 1) return cells();
            ConvertKeyOrValueToOrvaneByRefVisitor::RetType written = applyKeyOrValueVisitor(
                std::move(column), ConvertKeyOrValueToOrvaneByRefVisitor(i, std::move(*array), options_));
            if (!written.array) return raisedAlready();
            column = std::move(*written.array);
        }
        return column;
    }

    // Logical and real values as doubles, NaN in the gaps; a value of any other kind or of other
    // than one element makes the column a cell, which its first gap refuses.
    std::optional<Array> doublesWithGaps() {
        Array column = factory_.createArrayForFilling<double>({rows_, 1});
        double* out = od::raw::mutableFlatData<double>(column);
        for (size_t i = 0; i < rows_; ++i) {
            PyObject* value = item(i);
            if (markers_.isMissing(value)) {
                out[i] = std::nan("");
                continue;
            }
            const std::optional<Array> array = converted(value);
            if (!array) return std::nullopt;
            if (!isRealOrLogical(array->getType()) || array->getNumberOfElements() != 1) return cells();
            out[i] = firstAsDouble(*array);
        }
        return column;
    }

    ClientArrayFactory& factory_;
    const std::optional<Options>& options_;
    PyObject* objects_;  // a list of the conversion's own
    const MissingMarkers& markers_;
    size_t rows_;
    size_t first_ = 0;
    PyTypeObject* firstType_ = nullptr;
    bool hasMissing_ = false;
    bool heterogeneous_ = false;
};

// The unit of a datetime64 dtype by its name ("datetime64[us]"), as a count of nanoseconds; 0 for
// a unit that is not one of pandas' own (s, ms, us, ns).
int64_t nanosecondsPerUnit(PyObject* dtype) {
    const PyObjectWithGuard name = PyObjectGuardGetter::getAttrString(dtype, "name", false);
    if (!name) {
        PyErr_Clear();
        return 0;
    }
    const std::optional<std::string> text = convertPyStrToString(name.get());
    if (!text) {
        PyErr_Clear();
        return 0;
    }
    const std::pair<const char*, int64_t> units[] = {
        {"[s]", 1000000000}, {"[ms]", 1000000}, {"[us]", 1000}, {"[ns]", 1}};
    for (const auto& [suffix, nanoseconds] : units) {
        const size_t length = std::strlen(suffix);
        if (text->size() > length && text->compare(text->size() - length, length, suffix) == 0) return nanoseconds;
    }
    return 0;
}

// What the counts of a datetime64 or timedelta64 column say: whether it holds not-a-time, and
// whether every other count has an equal in nanoseconds.
struct TimeCounts {
    bool hasNotATime = false;
    bool fitsNanoseconds = true;
};

std::optional<TimeCounts> readTimeCounts(PyObject* ndarray, size_t rows, int64_t nanosecondsPerCount) {
    const PyObjectWithGuard int64 = text("int64");
    const PyObjectWithGuard counts = int64 ? callMethod(ndarray, "view", {int64.get()}) : PyObjectWithGuard();
    if (!counts) return std::nullopt;
    const PythonUtil::BufferView view(counts.get(), PyBUF_RECORDS_RO);
    if (!view) return std::nullopt;
    if (view.ndim() != 1 || view.itemSize() != 8 || static_cast<size_t>(view.shape(0)) != rows) {
        return raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "ndarray.view");
    }
    TimeCounts result;
    const auto* item = static_cast<const unsigned char*>(view.data());
    for (size_t i = 0; i < rows; ++i, item += view.stride(0)) {
        int64_t count = 0;
        std::memcpy(&count, item, sizeof count);
        if (count == datetime_math::kNotATime) {
            result.hasNotATime = true;
            continue;
        }
        if (nanosecondsPerCount > 1 && result.fitsNanoseconds) {
            const std::optional<int64_t> nanoseconds = datetime_math::checkedMultiply(count, nanosecondsPerCount);
            result.fitsNanoseconds = nanoseconds && *nanoseconds != datetime_math::kNotATime;
        }
    }
    return result;
}

// A datetime64 array in nanoseconds when every value has an equal there, so that a column of any
// unit gives the texts of its nanosecond equal; otherwise the array itself.
PyObjectWithGuard inNanoseconds(PyObject* ndarray, int64_t nanosecondsPerCount, const TimeCounts& counts) {
    if (nanosecondsPerCount <= 1 || !counts.fitsNanoseconds) return PythonUtil::newReference(ndarray);
    const PyObjectWithGuard unit = text("datetime64[ns]");
    if (!unit) return {};
    return callMethod(ndarray, "astype", {unit.get()});
}

std::optional<Array> convertWith(PyObject* obj, const std::optional<Options>& options) {
    std::optional<Array> array = ConvertToOrvaneDataArrayFactory::getConverter(obj).convert(obj, options);
    if (!isValidArr(array)) return raisedAlready();
    return array;
}

}  // namespace

std::optional<Array> ColumnWriter::objectsColumn(PyObject* objects, const MissingMarkers& markers) {
    return ObjectsColumn(factory_, options_, objects, markers).write();
}

std::optional<Array> ColumnWriter::numpyColumn(PyObject* ndarray, size_t rows, const std::optional<Options>& options) {
    const PyObjectWithGuard column = asColumn(ndarray, rows);
    if (!column) return std::nullopt;
    return convertWith(column.get(), options);
}

std::optional<Array> ColumnWriter::objectsOfColumn(PyObject* series, const ColumnDtype& dtype, size_t rows) {
    const PyObjectWithGuard objects = objectsOf(series, dtype, rows);
    if (!objects) return std::nullopt;
    if (static_cast<size_t>(PyList_Size(objects.get())) != rows) {
        return raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "ndarray.to_numpy");
    }
    const std::optional<MissingMarkers> markers = MissingMarkers::load(dtype.nanIsMissing);
    if (!markers) return std::nullopt;
    return objectsColumn(objects.get(), *markers);
}

std::optional<Array> ColumnWriter::timeColumn(PyObject* series, const ColumnDtype& dtype, size_t rows) {
    const PyObjectWithGuard values = toNumpy(series);
    if (!values) return std::nullopt;
    const bool datetimes = dtype.kind == ColumnKind::NumpyDatetimes;
    const int64_t perCount = datetimes ? nanosecondsPerUnit(dtype.dtype.get()) : 1;
    const std::optional<TimeCounts> counts = readTimeCounts(values.get(), rows, perCount);
    if (!counts) return std::nullopt;
    // Complete columns are value by value, each a Timestamp or Timedelta of its own.
    if (!counts->hasNotATime) return objectsOfColumn(series, dtype, rows);
    if (!datetimes) return numpyColumn(values.get(), rows, options_);  // one "duration", NaN for not-a-time
    const PyObjectWithGuard texts = inNanoseconds(values.get(), perCount, *counts);
    if (!texts) return std::nullopt;
    return numpyColumn(texts.get(), rows, std::nullopt);  // one "datetime", "NaT" for not-a-time
}

std::optional<Array> ColumnWriter::maskedColumn(PyObject* series, const ColumnDtype& dtype, size_t rows) {
    const PyObjectWithGuard hasMissing = PyObjectGuardGetter::getAttrString(series, "hasnans", true);
    if (!hasMissing) return std::nullopt;
    const int missing = PyObject_IsTrue(hasMissing.get());
    if (missing < 0) return std::nullopt;
    PyObjectWithGuard values;
    if (missing == 1) {
        // With gaps every value is a double, as the value-by-value rule writes them.
        const PyObjectWithGuard float64 = text("float64");
        const PyObjectWithGuard nan = PyObjectWithGuard::steal(PyFloat_FromDouble(std::nan("")));
        if (!float64 || !nan) return std::nullopt;
        values = toNumpy(series, float64.get(), nan.get());
    } else {
        const PyObjectWithGuard numpyDtype = PyObjectGuardGetter::getAttrString(dtype.dtype.get(), "numpy_dtype", true);
        if (!numpyDtype) return std::nullopt;
        values = toNumpy(series, numpyDtype.get());
    }
    if (!values) return std::nullopt;
    return numpyColumn(values.get(), rows, std::nullopt);
}

std::optional<Array> ColumnWriter::variable(PyObject* series, size_t rows) {
    const std::optional<ColumnDtype> dtype = describeColumn(series);
    if (!dtype) return std::nullopt;
    switch (dtype->kind) {
        case ColumnKind::NumpyNumbers: {
            const PyObjectWithGuard values = toNumpy(series);
            if (!values) return std::nullopt;
            return numpyColumn(values.get(), rows, std::nullopt);
        }
        case ColumnKind::NumpyDatetimes:
        case ColumnKind::NumpyTimedeltas: return timeColumn(series, *dtype, rows);
        case ColumnKind::MaskedNumbers: return maskedColumn(series, *dtype, rows);
        case ColumnKind::Categories: return categoricalColumn(*this, factory_, series, rows);
        case ColumnKind::NumpyObjects:
        case ColumnKind::Texts:
        case ColumnKind::ZonedDatetimes:
        case ColumnKind::Other: return objectsOfColumn(series, *dtype, rows);
    }
    return objectsOfColumn(series, *dtype, rows);
}

std::optional<Array> ColumnWriter::rowTimes(PyObject* series, size_t rows) {
    const std::optional<ColumnDtype> dtype = describeColumn(series);
    if (!dtype) return std::nullopt;
    if (dtype->zoned) return raiseError(PyExc_TypeError, text::ZonedTimeColumn);
    PyObjectWithGuard values = toNumpy(series);
    if (!values) return std::nullopt;
    if (dtype->kind == ColumnKind::NumpyDatetimes) {
        const int64_t perCount = nanosecondsPerUnit(dtype->dtype.get());
        const std::optional<TimeCounts> counts = readTimeCounts(values.get(), rows, perCount);
        if (!counts) return std::nullopt;
        values = inNanoseconds(values.get(), perCount, *counts);
        if (!values) return std::nullopt;
    }
    std::optional<Array> times = convertWith(values.get(), std::nullopt);
    if (!times) return std::nullopt;
    return Array(od::ValueObjectArray(std::move(*times)));  // any other kind is refused here
}

}  // namespace PythonOrvaneDataArray::detail::frame_in
