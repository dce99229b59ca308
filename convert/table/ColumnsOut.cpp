// The columns of a frame made from a table: names, split variables and the dict of unique names.
#include "convert/table/ColumnsOut.hpp"

#include <string>
#include <unordered_set>
#include <utility>

#include "convert/table/NumericColumns.hpp"
#include "convert/table/TableCalls.hpp"
#include "convert/table/TableToFrame.hpp"
#include "convert/to_python/ContainerConverters.hpp"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/support/Libraries.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using od::Array;
using od::ArrayType;
using PythonUtil::PyObjectWithGuard;

// std::to_string yields ASCII digits alone, so widening them char by char to UTF-16 is exact: name
// "a" with number 2 gives "a_2".
std::u16string numbered(const std::u16string& name, size_t number) {
    const std::string digits = std::to_string(number);
    return name + u"_" + std::u16string(digits.begin(), digits.end());
}

// The slice object takes its own references to the three bounds, so the guards may drop theirs on
// return. An empty guard tells the caller that a bound or the slice could not be made.
PyObjectWithGuard slice(size_t start, size_t stop) {
    const PyObjectWithGuard from = table_calls::size(start);
    const PyObjectWithGuard to = table_calls::size(stop);
    const PyObjectWithGuard step = table_calls::size(1);
    if (!from || !to || !step) return {};
    return PyObjectWithGuard::steal(PySlice_New(from.get(), to.get(), step.get()));
}

int splitNumericMatrix(const Array& variable, FrameColumns& columns, const std::u16string& name, size_t subColumns,
                       size_t rows) {
    const std::vector<size_t> offsets = trailingColumnOffsets(od::raw::dimensionsOf(variable));
    // Both checks come before any read: the first keeps offsets[j] within the vector, the second
    // ties rows times subColumns to the elements the variable really has.
    if (offsets.size() != subColumns || rows * subColumns != variable.getNumberOfElements()) return 1;
    for (size_t j = 0; j < subColumns; ++j) {
        // The first dimension is contiguous in storage, so a sub-column is one run of rows
        // elements. With 2 rows and trailing dimensions 2 by 3, j = 1 is position (0, 1), which is
        // offset 2 in column-major order, so the run starts at element 4.
        if (!appendColumn(columns, numbered(name, j + 1), numericToNumpyVector(variable, rows * offsets[j], rows))) return 1;
    }
    return 0;
}

// Cells of entries of one numeric kind and shape, each of other than one element (the cell
// operation's "split" verdict).
int splitNumericEntries(const Array& cell, FrameColumns& columns, const std::u16string& name, size_t subColumns,
                        size_t rows) {
    // As the cell converter, only a row or a column of entries becomes a sequence to stack.
    if (!isVectorShape(od::raw::dimensionsOf(cell))) return 1;
    const std::vector<Array>& entries = od::raw::cellElements(cell);
    // The entries share one shape, so the first one's element count stands for all: 3 entries of 4
    // elements fill 3 rows by 4 sub-columns.
    if (rows * subColumns != entries.size() * entries.front().getNumberOfElements()) return 1;
    for (size_t j = 0; j < subColumns; ++j) {
        if (!appendColumn(columns, numbered(name, j + 1), stackedEntriesToNumpyVector(entries, rows, subColumns, j))) return 1;
    }
    return 0;
}

// numpy.array(the converted variable).flatten().reshape([rows, subColumns]), split by columns.
int splitThroughNumpy(const Array& variable, FrameColumns& columns, const std::u16string& name, size_t subColumns,
                      size_t rows) {
    const PyObjectWithGuard converted = PyObjectWithGuard::steal(convertNested(variable));
    if (!converted) return 1;
    const PyObjectWithGuard array =
        table_calls::arrayOfItems(PythonUtil::Libraries::attribute(PythonUtil::Library::Numpy, "array"), converted.get());
    // numpy flattens in row-major order by default, and the reshape below refills in that same
    // order, so the last dimension varies fastest across the sub-columns.
    const PyObjectWithGuard flat = table_calls::callMethod(array.get(), "flatten");
    const PyObjectWithGuard shape = PyObjectWithGuard::steal(PyList_New(0));
    if (!flat || !shape) return 1;
    for (size_t extent : {rows, subColumns}) {
        const PyObjectWithGuard value = table_calls::size(extent);
        if (!value || PyList_Append(shape.get(), value.get()) != 0) return 1;
    }
    // No count is compared here beforehand: numpy refuses a reshape whose extents do not multiply
    // to the number of elements, and that ends as a failure.
    const PyObjectWithGuard reshaped = table_calls::callMethod(flat.get(), "reshape", {shape.get()});
    if (!reshaped) return 1;
    return extractAndAppendColumns(reshaped.get(), columns, name, subColumns, rows);
}

}  // namespace

bool& addAndTrackColName(std::vector<std::u16string>& names, std::unordered_map<std::u16string, bool>& once,
                         const std::u16string& name) {
    names.push_back(name);
    // try_emplace leaves an existing entry alone and reports it through first. The names "a", "b",
    // "a" end with "a" false and "b" true, and a third "a" keeps it false.
    auto [entry, first] = once.try_emplace(name, true);
    if (!first) entry->second = false;
    return entry->second;
}

bool appendColumn(FrameColumns& columns, const std::u16string& name, PyObjectWithGuard column) {
    // The list is extended before the name is recorded, so a failed append leaves names and list
    // still matching by position. The list holds its own reference once the guard is gone.
    if (!column || !columns.list || PyList_Append(columns.list.get(), column.get()) != 0) return false;
    addAndTrackColName(columns.names, columns.once, name);
    return true;
}

// Sub-columns appended before a failure are not taken back, so after a 1 the columns may hold part
// of this variable.
int flattenMultiDimensionalColumn(const Array& variable, FrameColumns& columns, const std::u16string& name,
                                  size_t subColumns, size_t rows) {
    const ArrayType kind = variable.getType();
    int result = 1;
    if (isNumericKind(kind)) {
        result = splitNumericMatrix(variable, columns, name, subColumns, rows);
    } else if (kind == ArrayType::CELL && determineCellMatrixOperation(variable) == SplitCellIntoColumns &&
               isNumericKind(od::raw::cellElements(variable).front().getType())) {
        result = splitNumericEntries(variable, columns, name, subColumns, rows);
    } else {
        result = splitThroughNumpy(variable, columns, name, subColumns, rows);
    }
    // A helper can report success while a Python call has left an exception pending; that counts
    // as a failure too.
    if (result == 0 && PyErr_Occurred() != nullptr) result = 1;
    // The caller reports a failed split with its own text.
    if (result != 0) PyErr_Clear();
    return result;
}

int extractAndAppendColumns(PyObject* reshaped, FrameColumns& columns, const std::u16string& name, size_t subColumns,
                            size_t rows) {
    const PyObjectWithGuard rowSlice = slice(0, rows);
    if (!rowSlice) return 1;
    for (size_t j = 0; j < subColumns; ++j) {
        // A slice of width one, unlike a plain integer, keeps the part two-dimensional, rows by 1.
        // The flatten below makes it one-dimensional and copies it, so no column is a view into
        // the reshaped array.
        const PyObjectWithGuard columnSlice = slice(j, j + 1);
        if (!columnSlice) return 1;
        const PyObjectWithGuard key = PyObjectWithGuard::steal(PyTuple_Pack(2, rowSlice.get(), columnSlice.get()));
        if (!key) return 1;
        const PyObjectWithGuard part = PyObjectWithGuard::steal(PyObject_GetItem(reshaped, key.get()));
        if (!part) return 1;
        if (!appendColumn(columns, numbered(name, j + 1), table_calls::callMethod(part.get(), "flatten"))) return 1;
    }
    return 0;
}

// Call this after the last column was appended: a name's flag turns false only at its second
// occurrence, and the keys depend on the final flags.
PyObject* createDataDictWithUniqueNames(const FrameColumns& columns) {
    PyObjectWithGuard dict = PyObjectWithGuard::steal(PyDict_New());
    if (!dict) return nullptr;
    const auto occursOnce = [&](const std::u16string& key) {
        const auto found = columns.once.find(key);
        return found != columns.once.end() && found->second;
    };
    std::unordered_map<std::u16string, size_t> counters;
    std::unordered_set<std::u16string> taken;
    for (size_t k = 0; k < columns.names.size(); ++k) {
        const std::u16string& name = columns.names[k];
        std::u16string key = name;
        if (!occursOnce(name)) {
            // The counter belongs to the name and lives across the loop, so later occurrences go
            // on from the last number tried. It starts at 0 and is raised before use, which makes
            // 1 the first suffix.
            size_t& counter = counters[name];
            // Setting a key twice would replace the earlier column. For "a", "a_1", "a" the first
            // "a" skips "a_1", which occurs once, and becomes "a_2"; the second becomes "a_3".
            do {
                key = numbered(name, ++counter);
            } while (occursOnce(key) || taken.count(key) != 0);
        }
        taken.insert(key);
        const PyObjectWithGuard pyKey = table_calls::utf16Text(key);
        PyObject* column = PyList_GetItem(columns.list.get(), static_cast<Py_ssize_t>(k));  // borrowed
        // The dict takes its own references to key and column. On failure the guard frees the
        // partly filled dict.
        if (!pyKey || column == nullptr || PyDict_SetItem(dict.get(), pyKey.get(), column) != 0) return nullptr;
    }
    return dict.release();
}

}  // namespace PythonOrvaneDataArray::detail
