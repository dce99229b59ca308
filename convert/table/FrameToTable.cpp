// pandas DataFrames to "table" and "timetable" value objects: the row index, the labels, the
// choice of layout, and the columns read by position.
#include "convert/table/FrameToTable.hpp"

#include <utility>

#include "convert/table/FrameToTableColumns.hpp"
#include "convert/table/FrameToTableLabels.hpp"
#include "convert/table/FrameToTableLayout.hpp"
#include "convert/table/FrameToTablePandas.hpp"
#include "convert/to_array/ScalarConverters.hpp"
#include "module/support/Libraries.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using PythonUtil::Libraries;
using PythonUtil::Library;
using PythonUtil::PyObjectGuardGetter;
using PythonUtil::PyObjectWithGuard;
using od::standalone::ClientArrayFactory;

// A frame holding itself (in an object column) ends in RecursionError, not in a crash.
constexpr const char* kWhere = " while converting a DataFrame to ORVANE";

// The integer attribute of a RangeIndex; empty without an exception for a value that is no int
// or beyond 64 bits, which no default index has.
std::optional<std::optional<long long>> rangeBound(PyObject* index, const char* name) {
    const PyObjectWithGuard value = PyObjectGuardGetter::getAttrString(index, name, true);
    if (!value) return std::nullopt;
    if (!PyLong_Check(value.get())) return std::optional<long long>();
    int overflow = 0;
    const long long bound = PyLong_AsLongLongAndOverflow(value.get(), &overflow);
    if (bound == -1 && PyErr_Occurred() != nullptr) return std::nullopt;
    if (overflow != 0) return std::optional<long long>();
    return std::optional<long long>(bound);
}

// The UTF-8 text of a label's str; empty with the exception pending (a lone surrogate gives
// UnicodeEncodeError).
std::optional<std::string> utf8Of(PyObject* text) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 == nullptr) return std::nullopt;
    return std::string(utf8, static_cast<size_t>(size));
}

// The state of one conversion, on its stack: the frame, its labels and the call's factory.
class FrameConversion {
public:
    FrameConversion(const std::optional<Options>& options, PyObject* frame,
                    PyDataFrameToTable::ColumnLabels labels, size_t count)
        : writer_(factory_, options), frame_(frame), labels_(std::move(labels)), count_(count) {}

    std::optional<Array> table() {
        std::vector<Array> names;
        if (!namesOf(names, count_)) return std::nullopt;
        std::vector<Array> variables;
        variables.reserve(count_);
        size_t rows = 0;
        for (size_t j = 0; j < count_; ++j) {
            std::optional<Array> variable = columnVariable(j, rows);
            if (!variable) return std::nullopt;
            variables.push_back(std::move(*variable));
        }
        return frame_in::makeTable(factory_, std::move(variables), std::move(names), rows);
    }

    std::optional<Array> timetable(size_t timeColumn) {
        std::vector<Array> names;
        if (!namesOf(names, count_)) return std::nullopt;
        Array timeName = std::move(names[timeColumn]);
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(timeColumn));
        std::vector<Array> variables;
        variables.reserve(count_ - 1);
        std::optional<Array> rowTimes;
        size_t rows = 0;
        for (size_t j = 0; j < count_; ++j) {
            if (j == timeColumn) {
                const PyObjectWithGuard series = column(j);
                if (!series || !lengthOf(series.get(), rows)) return std::nullopt;
                rowTimes = writer_.rowTimes(series.get(), rows);
                if (!rowTimes) return std::nullopt;
                continue;
            }
            std::optional<Array> variable = columnVariable(j, rows);
            if (!variable) return std::nullopt;
            variables.push_back(std::move(*variable));
        }
        return frame_in::makeTimetable(factory_, std::move(variables), std::move(names), std::move(*rowTimes),
                                       std::move(timeName), rows);
    }

private:
    // Every name first, so that no column is read for a frame whose names cannot travel.
    bool namesOf(std::vector<Array>& names, size_t count) {
        names.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const std::optional<std::u16string> text = convertPyStrToUstring(labels_.texts[i].get());
            if (!text) {
                PyErr_Clear();
                raiseError(PyExc_UnicodeDecodeError, UnableToConvertDataFrameColumnName);
                return false;
            }
            names.push_back(factory_.createCharArray(*text));
        }
        return true;
    }

    // Column j by position, never by label: frame.iloc[:, j].
    PyObjectWithGuard column(size_t j) {
        if (!byPosition_) {
            byPosition_ = PyObjectGuardGetter::getAttrString(frame_, "iloc", true);
            if (!byPosition_) return {};
        }
        const PyObjectWithGuard all = PyObjectWithGuard::steal(PySlice_New(nullptr, nullptr, nullptr));
        const PyObjectWithGuard position = frame_in::newInt(static_cast<long long>(j));
        if (!all || !position) return {};
        const PyObjectWithGuard key = PyObjectWithGuard::steal(PyTuple_Pack(2, all.get(), position.get()));
        if (!key) return {};
        return PyObjectWithGuard::steal(PyObject_GetItem(byPosition_.get(), key.get()));
    }

    bool lengthOf(PyObject* series, size_t& rows) {
        const Py_ssize_t length = PySequence_Size(series);
        if (length < 0) return false;
        rows = static_cast<size_t>(length);
        return true;
    }

    // The variable of column j; rows becomes its length.
    std::optional<Array> columnVariable(size_t j, size_t& rows) {
        const PyObjectWithGuard series = column(j);
        if (!series || !lengthOf(series.get(), rows)) return std::nullopt;
        return writer_.variable(series.get(), rows);
    }

    ClientArrayFactory factory_;
    frame_in::ColumnWriter writer_;
    PyObject* frame_;
    PyDataFrameToTable::ColumnLabels labels_;
    size_t count_;
    PyObjectWithGuard byPosition_;
};

}  // namespace

PyDataFrameToTable::PyDataFrameToTable() {
    Options within;
    within.setConvertPyStrToString(true);
    within.setOriginatedFromTable();
    optionsWithinTable_ = within;
}

std::optional<bool> PyDataFrameToTable::isRowIndexDefault(PyObject* frame) {
    PyObject* rangeIndex = Libraries::attribute(Library::Pandas, "RangeIndex");
    if (rangeIndex == nullptr) return std::nullopt;
    const PyObjectWithGuard index = PyObjectGuardGetter::getAttrString(frame, "index", true);
    if (!index) return std::nullopt;
    const int isRange = PyObject_IsInstance(index.get(), rangeIndex);
    if (isRange < 0) return std::nullopt;
    if (isRange == 0) return false;
    const auto start = rangeBound(index.get(), "start");
    if (!start) return std::nullopt;
    const auto stop = rangeBound(index.get(), "stop");
    if (!stop) return std::nullopt;
    const auto step = rangeBound(index.get(), "step");
    if (!step) return std::nullopt;
    // No rows (stop 0) is no default index either: such a frame is reset like any other.
    return *start == 0LL && *stop && **stop > 0 && *step == 1LL;
}

std::optional<PyDataFrameToTable::ColumnLabels> PyDataFrameToTable::addSuffixToDuplicateColumns(PyObject* frame) {
    const PyObjectWithGuard columns = PyObjectGuardGetter::getAttrString(frame, "columns", true);
    if (!columns) return std::nullopt;
    ColumnLabels labels;
    labels.list = PyObjectWithGuard::steal(PySequence_List(columns.get()));
    if (!labels.list) return std::nullopt;
    const Py_ssize_t count = PyList_Size(labels.list.get());
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count));
    labels.texts.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObjectWithGuard text = PyObjectWithGuard::steal(PyObject_Str(PyList_GetItem(labels.list.get(), i)));
        if (!text) return std::nullopt;
        std::optional<std::string> utf8 = utf8Of(text.get());
        if (!utf8) return std::nullopt;
        texts.push_back(std::move(*utf8));
        labels.texts.push_back(std::move(text));
    }
    const std::vector<std::optional<std::string>> renamed = frame_in::relabelRepeated(texts);
    bool changed = false;
    for (Py_ssize_t i = 0; i < count; ++i) {
        const std::optional<std::string>& label = renamed[static_cast<size_t>(i)];
        if (!label) continue;
        PyObjectWithGuard text = PyObjectWithGuard::steal(
            PyUnicode_DecodeUTF8(label->data(), static_cast<Py_ssize_t>(label->size()), "strict"));
        if (!text) return std::nullopt;
        if (PyList_SetItem(labels.list.get(), i, PythonUtil::newReference(text.get()).release()) != 0)
            return std::nullopt;
        labels.texts[static_cast<size_t>(i)] = std::move(text);
        changed = true;
    }
    // Only a new label is written back, and a frame that refuses it fails the conversion.
    if (changed && PyObject_SetAttrString(frame, "columns", labels.list.get()) != 0) return std::nullopt;
    return labels;
}

std::optional<long> PyDataFrameToTable::getDateTimeColumnIndex(PyObject* frame) {
    return frame_in::firstDatetimeColumn(frame);
}

std::optional<Array> PyDataFrameToTable::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    const PythonUtil::RecursionGuard depth(kWhere);
    if (!depth.entered()) return std::nullopt;
    const std::optional<bool> isDefault = isRowIndexDefault(obj);
    if (!isDefault) return std::nullopt;
    // reset_index gives a new frame, the old index in front; the caller's frame is only borrowed.
    const PyObjectWithGuard frame =
        *isDefault ? PyObjectWithGuard::borrow(obj) : PyObjectGuardGetter::callMethodNoArgs(obj, "reset_index");
    if (!frame) return std::nullopt;
    return convertFrame(frame.get());
}

std::optional<Array> PyDataFrameToTable::convertFrame(PyObject* frame) const {
    std::optional<ColumnLabels> labels = addSuffixToDuplicateColumns(frame);
    if (!labels) return std::nullopt;
    const PyObjectWithGuard empty = PyObjectGuardGetter::getAttrString(frame, "empty", true);
    if (!empty) return std::nullopt;
    const int isEmpty = PyObject_IsTrue(empty.get());
    if (isEmpty < 0) return std::nullopt;
    const std::optional<long> timeColumn = getDateTimeColumnIndex(frame);
    if (!timeColumn) return std::nullopt;
    // A frame without rows or without columns has no variables, whatever its dtypes.
    const size_t count = isEmpty != 0 ? 0 : labels->texts.size();
    FrameConversion conversion(optionsWithinTable_, frame, std::move(*labels), count);
    if (*timeColumn < 0 || static_cast<size_t>(*timeColumn) >= count) return conversion.table();
    return conversion.timetable(static_cast<size_t>(*timeColumn));
}

}  // namespace PythonOrvaneDataArray::detail
