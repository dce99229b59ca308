// pandas DataFrames to "table" and "timetable" value objects: the row index, the labels, the
// choice of layout, and the columns read by position.
#include "convert/table/FrameToTable.hpp"

#include <utility>

#include "convert/table/FrameToTableCategorical.hpp"
#include "convert/table/FrameToTableColumns.hpp"
#include "convert/table/FrameToTableLabels.hpp"
#include "convert/table/FrameToTableLayout.hpp"
#include "convert/table/FrameToTablePandas.hpp"
#include "convert/table/TableCalls.hpp"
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

// Reads the integer attribute `name` of a RangeIndex into bound: false with the exception pending
// when it cannot be read; bound stays empty for a value that is no int or beyond 64 bits, which no
// default index has.
bool readRangeBound(PyObject* index, const char* name, std::optional<long long>& bound) {
    const PyObjectWithGuard value = PyObjectGuardGetter::getAttrString(index, name, true);
    if (!value) return false;
    if (!PyLong_Check(value.get())) return true;
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.get(), &overflow);
    if (number == -1 && PyErr_Occurred() != nullptr) return false;
    if (overflow == 0) bound = number;
    return true;
}

// The UTF-8 text of a label's str; empty with the exception pending (a lone surrogate gives
// UnicodeEncodeError).
std::optional<std::string> utf8Of(PyObject* text) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 == nullptr) return std::nullopt;
    return std::string(utf8, static_cast<size_t>(size));
}

}  // namespace

namespace frame_in {

// The state of one conversion, on its stack: the call's factory, the frame (borrowed from the
// caller or from the conversion's own holder) and its labels.
class FrameColumns {
public:
    FrameColumns(PyObject* frame, PyDataFrameToTable::ColumnLabels labels) noexcept
        : frame_(frame), labels_(std::move(labels)) {}

    ClientArrayFactory& factory() noexcept { return factory_; }

    // The labels of the first count columns as char rows (every UTF-16 unit kept).
    std::optional<std::vector<Array>> names(size_t count) {
        std::vector<Array> names;
        names.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const std::optional<std::u16string> text = convertPyStrToUstring(labels_.texts[i].get());
            if (!text) {
                PyErr_Clear();
                return raiseError(PyExc_UnicodeDecodeError, UnableToConvertDataFrameColumnName);
            }
            names.push_back(factory_.createCharArray(*text));
        }
        return names;
    }

    // Column j by position, never by label: frame.iloc[:, j].
    PyObjectWithGuard column(size_t j) {
        if (!byPosition_) {
            byPosition_ = PyObjectGuardGetter::getAttrString(frame_, "iloc", true);
            if (!byPosition_) return {};
        }
        const PyObjectWithGuard all = PyObjectWithGuard::steal(PySlice_New(nullptr, nullptr, nullptr));
        const PyObjectWithGuard position = table_calls::size(j);
        if (!all || !position) return {};
        const PyObjectWithGuard key = PyObjectWithGuard::steal(PyTuple_Pack(2, all.get(), position.get()));
        if (!key) return {};
        return PyObjectWithGuard::steal(PyObject_GetItem(byPosition_.get(), key.get()));
    }

private:
    ClientArrayFactory factory_;
    PyObject* frame_;
    PyDataFrameToTable::ColumnLabels labels_;
    PyObjectWithGuard byPosition_;
};

}  // namespace frame_in

namespace {

std::optional<size_t> lengthOf(PyObject* series) {
    const Py_ssize_t length = PySequence_Size(series);
    if (length < 0) return std::nullopt;
    return static_cast<size_t>(length);
}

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
    std::optional<long long> start;
    std::optional<long long> stop;
    std::optional<long long> step;
    if (!readRangeBound(index.get(), "start", start) || !readRangeBound(index.get(), "stop", stop) ||
        !readRangeBound(index.get(), "step", step)) {
        return std::nullopt;
    }
    // No rows (stop 0) is no default index either: such a frame is reset like any other.
    return start == 0LL && stop && *stop > 0 && step == 1LL;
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
    frame_in::FrameColumns columns(frame, std::move(*labels));
    if (*timeColumn < 0 || static_cast<size_t>(*timeColumn) >= count) return convertToTable(columns, count);
    return convertToTimeTable(columns, count, static_cast<size_t>(*timeColumn));
}

std::optional<Array> PyDataFrameToTable::convertToTable(frame_in::FrameColumns& frame, size_t count) const {
    std::optional<std::vector<Array>> names = frame.names(count);
    if (!names) return std::nullopt;
    std::vector<Array> variables(count);
    size_t rows = 0;  // the length of the last column
    for (size_t j = 0; j < count; ++j) {
        const PyObjectWithGuard series = frame.column(j);
        const std::optional<size_t> length = series ? lengthOf(series.get()) : std::nullopt;
        if (!length || !processColumnData(series.get(), variables[j], frame.factory())) return std::nullopt;
        rows = *length;
    }
    return frame_in::makeTable(frame.factory(), std::move(variables), std::move(*names), rows);
}

std::optional<Array> PyDataFrameToTable::convertToTimeTable(frame_in::FrameColumns& frame, size_t count,
                                                            size_t timeColumn) const {
    std::optional<std::vector<Array>> names = frame.names(count);
    if (!names) return std::nullopt;
    Array timeName = std::move((*names)[timeColumn]);
    names->erase(names->begin() + static_cast<std::ptrdiff_t>(timeColumn));
    std::vector<Array> variables;
    variables.reserve(count - 1);
    std::optional<Array> rowTimes;
    size_t rows = 0;
    for (size_t j = 0; j < count; ++j) {
        const PyObjectWithGuard series = frame.column(j);
        const std::optional<size_t> length = series ? lengthOf(series.get()) : std::nullopt;
        if (!length) return std::nullopt;
        rows = *length;
        if (j == timeColumn) {
            rowTimes = frame_in::ColumnWriter(frame.factory(), optionsWithinTable_).rowTimes(series.get(), rows);
            if (!rowTimes) return std::nullopt;
            continue;
        }
        variables.emplace_back();
        if (!processColumnData(series.get(), variables.back(), frame.factory())) return std::nullopt;
    }
    return frame_in::makeTimetable(frame.factory(), std::move(variables), std::move(*names), std::move(*rowTimes),
                                   std::move(timeName), rows);
}

bool PyDataFrameToTable::processColumnData(PyObject* series, Array& target, ClientArrayFactory& factory) const {
    const std::optional<size_t> rows = lengthOf(series);
    if (!rows) return false;
    std::optional<Array> variable = frame_in::ColumnWriter(factory, optionsWithinTable_).variable(series, *rows);
    if (!variable) return false;
    target = std::move(*variable);
    return true;
}

std::optional<Array> PyDataFrameToTable::handleCategoricalColumn(Array& column, ClientArrayFactory& factory) {
    return frame_in::categoricalOfStrings(factory, column);
}

}  // namespace PythonOrvaneDataArray::detail
