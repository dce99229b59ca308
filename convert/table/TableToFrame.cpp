// "table" and "timetable" value objects to pandas DataFrames: each variable classified once, then
// written by the writer of its form; bulk data through numpy, object columns through the element
// converters.
#include "convert/table/TableToFrame.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "convert/table/ColumnsOut.hpp"
#include "convert/table/FlattenTable.hpp"
#include "convert/table/NumericColumns.hpp"
#include "convert/table/TableCalls.hpp"
#include "convert/to_python/ContainerConverters.hpp"
#include "convert/to_python/DateTimeConverters.hpp"
#include "convert/to_python/ElementVisitor.hpp"
#include "convert/to_python/ObjectConverters.hpp"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/support/Libraries.hpp"
#include "module/support/MessageLimits.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using od::ValueObjectArray;
using PythonUtil::Libraries;
using PythonUtil::Library;
using PythonUtil::PyObjectWithGuard;

// Turns a table's variables into named columns collected in one FrameColumns, then into a pandas
// DataFrame. convertTable flattens nested tables, hands each variable to TableToFrame::addVariable
// in order and calls frame last; convertTimeTable converts its row times first, repacks its data
// as a plain "table", goes through convertTable and then sets the index. Conversions of single
// columns come back through the dispatch object's processColumnData and
// processDurationAndDateTimeColumnData. A step that fails leaves a Python exception set and
// returns null or false, which ends the whole conversion.
constexpr const char* kCategorical = "categorical";
constexpr const char* kDatetime = "datetime";
constexpr const char* kDuration = "duration";

PyObjectWithGuard steal(PyObject* obj) { return PyObjectWithGuard::steal(obj); }

// The product of the dimensions after the first: the number of columns a variable stands for.
size_t trailingCount(const std::vector<size_t>& dims) {
    // Starting from 1, a shape with fewer than two dimensions counts as one column. A 4-by-3-by-2
    // array gives 3 * 2 = 6, and a 4-by-0 array gives 0.
    size_t count = 1;
    for (size_t k = 1; k < dims.size(); ++k) count *= dims[k];
    return count;
}

// Reads element 0 alone: the objects asked here hold the data of all rows inside the properties of
// one object.
Array elementProperty(const ValueObjectArray& objects, const char* name) { return objects[size_t{0}][name]; }

Array structField(const Array& structArray, const char* name) {
    const od::StructArray view(structArray);
    return view[size_t{0}][name];
}

// Element 0 of an object array as a value object, or none when it stores no object.
std::optional<od::ValueObject> firstObject(const Array& objects) {
    // Asked before indexing, because an array that stores no object has no element 0 to wrap.
    if (od::raw::storedObjectCount(objects) == 0) return std::nullopt;
    return od::ValueObject(ValueObjectArray(objects)[size_t{0}]);
}

// The shape that a date-time variable stands for: a "datetime" by its external dimensions, a
// "duration" by its "millis"; the value-object array's own dimensions say nothing of either.
std::vector<size_t> dateTimeShape(const Array& variable, const std::string& className) {
    if (className == kDatetime) return ValueObjectArray(variable).getExternalDimensions();
    const std::optional<od::ValueObject> element = firstObject(variable);
    if (element && element->hasProperty("millis")) return od::raw::dimensionsOf((*element)["millis"]);
    // Reached when there is no object or it has no "millis": the array's own dimensions are then
    // all there is to go by.
    return variable.getDimensions();
}

// A "duration" of one value that is NaN: not-a-time, as a "datetime" of one NaN year is.
bool durationIsScalarNaN(const Array& variable) {
    const std::optional<od::ValueObject> element = firstObject(variable);
    if (!element || !element->hasProperty("millis")) return false;
    const Array millis = (*element)["millis"];
    // The type and the count are tested before element 0 is read as a double. A duration of
    // several values with NaN among them is not meant here and goes through convertDuration.
    return millis.getType() == ArrayType::DOUBLE && millis.getNumberOfElements() == 1 &&
           std::isnan(od::raw::flatElement<double>(millis, 0));
}

// A new list of `count` items, item i a new reference from itemAt(i); null with the exception set.
template <typename ItemAt>
PyObject* listOf(size_t count, ItemAt&& itemAt) {
    // The slots of a new list are null until filled, so it must not reach other Python code before
    // the loop has ended.
    PyObjectWithGuard list = steal(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) return nullptr;
    for (size_t i = 0; i < count; ++i) {
        PyObject* item = itemAt(i);
        // PyList_SetItem takes the item over even when it fails, so no path here releases it. On
        // an early return the guard drops the list with the items already placed.
        if (item == nullptr || PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item) != 0) return nullptr;  // stolen
    }
    return list.release();
}

PyObject* newReferenceTo(PyObject* obj) {
    Py_IncRef(obj);
    return obj;
}

// The texts of a "categorical" by its codes: code c names category c (counted from 1); code 0 and
// a category of the empty text are pandas.NA. Each name is decoded once, when a code first uses it.
PyObject* categoryTexts(const Array& variable) {
    const ValueObjectArray objects(variable);
    const Array codes = elementProperty(objects, "codes");
    const Array names = elementProperty(objects, "categoryNames");
    const uint8_t* code = od::raw::flatData<uint8_t>(codes);  // codes of another kind are refused here
    const std::vector<Array>& categories = od::raw::cellElements(names);
    PyObject* na = Libraries::attribute(Library::Pandas, "NA");
    if (na == nullptr) return nullptr;
    // One slot more than there are categories, so that a code is its own index: 3 categories give
    // slots 0 to 3, with slot 0 for the undefined value.
    std::vector<PyObjectWithGuard> byCode(categories.size() + 1);
    byCode[0] = PyObjectWithGuard::borrow(na);
    return listOf(codes.getNumberOfElements(), [&](size_t i) -> PyObject* {
        const size_t c = code[i];
        // Must come before the slot is touched: with 3 categories, code 4 would index past the end
        // of byCode.
        if (c >= byCode.size()) return raiseError(PyExc_ValueError, UnableToCreateDataFrame);
        if (!byCode[c]) {
            // c is at least 1 here, since slot 0 was filled before the loop, so c - 1 cannot wrap
            // around. Code 2 reads categories[1].
            const std::u16string text = getString(categories[c - 1]);
            byCode[c] = text.empty() ? PyObjectWithGuard::borrow(na) : table_calls::utf16Text(text);
            if (!byCode[c]) return nullptr;
        }
        // The list takes over one reference per row while the cache keeps its own, so rows with
        // the same code share one str object.
        return newReferenceTo(byCode[c].get());
    });
}

// Whether every code names a category: a code beyond them has no text to read.
bool categoryCodesFit(const Array& variable) {
    const ValueObjectArray objects(variable);
    const Array codes = elementProperty(objects, "codes");
    const size_t categories = od::raw::cellElements(elementProperty(objects, "categoryNames")).size();
    const uint8_t* code = od::raw::flatData<uint8_t>(codes);
    for (size_t i = 0; i < codes.getNumberOfElements(); ++i) {
        // Equality is allowed because codes count from 1: with 3 categories, 3 passes and 4 fails.
        // Code 0 passes as the undefined value.
        if (code[i] > categories) return false;
    }
    return true;
}

size_t categoryCodeCount(const Array& variable) {
    // The rows are counted by the codes, as the variable itself is an array of objects and not of
    // rows.
    return elementProperty(ValueObjectArray(variable), "codes").getNumberOfElements();
}

// A date-time result that numpy made (an array of rows) or one value.
bool isNumpyResult(PyObject* converted) {
    // datetime.datetime and datetime.timedelta have neither item access nor a length, so both
    // tests fail for a single value, while a numpy array passes.
    if (PySequence_Check(converted)) return true;
    const PyObjectWithGuard length = PythonUtil::PyObjectGuardGetter::getAttrString(converted, "__len__", false);
    return static_cast<bool>(length);
}

// A numpy date-time array as the one-dimensional column or index it stands for, without a walk
// through its rows.
PyObjectWithGuard asVector(PyObject* converted) { return table_calls::callMethod(converted, "ravel"); }

// The frame columns of one table conversion, written variable by variable.
class TableToFrame {
public:
    TableToFrame(const OrvaneObjectToPyObject& dispatch, PyObject* arrayFunction, PyObject* pandas)
        : dispatch_(dispatch), arrayFunction_(arrayFunction), pandas_(pandas) {}

    // True means that the variable's columns were appended; false means that an exception is set
    // and the conversion must stop. The refusals come first, so that the writers below get dense
    // arrays with at least two dimensions.
    bool addVariable(const Array& variable, const Array& nameChars) {
        if (variable.isSparse()) return failed(raiseError(PyExc_TypeError, SparseNotSupported));
        const ArrayType kind = variable.getType();
        if (kind == ArrayType::HANDLE_OBJECT_REF) return failed(raiseError(PyExc_TypeError, UnsupportedHandleObjectReference));
        const std::vector<size_t> dims = variable.getDimensions();
        // dims[0] is taken as the row count below, and the remaining dimensions as columns.
        if (dims.size() < 2) return failed(raiseError(PyExc_ValueError, UnableToCreateDataFrame));
        // A 3-by-1 char array is one character per row and goes on; a 3-by-5 one is refused.
        if (kind == ArrayType::CHAR && trailingCount(dims) > 1) return failed(raiseError(PyExc_ValueError, CharArrayFromOrvane));
        const std::u16string name = getString(nameChars);
        // Objects and cells leave before the general split, because their column count may depend
        // on what their elements hold and not just on the array's dimensions.
        if (kind == ArrayType::VALUE_OBJECT) return addObjectVariable(variable, name);
        if (kind == ArrayType::CELL) return addCellVariable(variable, dims, name);
        // A 4-by-3 double becomes three columns of 4 rows each.
        if (trailingCount(dims) > 1) return addSplit(variable, name, trailingCount(dims), dims[0]);
        if (isNumericKind(kind)) return addNumericColumn(variable, name);
        return addSingleColumn(variable, kind, std::string(), name, CellAsNumpyColumn);
    }

    // The frame of the columns, indexed by the row names when there are any.
    PyObject* frame(const Array& rowNames) {
        // The dict is built once, after all variables are in, because names can be made unique
        // only when every column is known.
        const PyObjectWithGuard dict = steal(createDataDictWithUniqueNames(columns_));
        if (!dict) return nullptr;
        PyObjectWithGuard frame = table_calls::call(Libraries::attribute(Library::Pandas, "DataFrame"), {dict.get()});
        if (!frame) return raiseError(PyExc_TypeError, UnableToCreateDataFrame);
        // Without row names the frame keeps the default index that pandas gave it.
        if (rowNames.isEmpty()) return frame.release();
        if (updateDataFrameIndex(rowNames, frame.get()) == nullptr) return raiseError(PyExc_TypeError, UnableToCreateDataFrame);
        return frame.release();
    }

private:
    // A failure whose exception raiseError has just set.
    static bool failed(const Raised&) { return false; }

    bool addObjectVariable(const Array& variable, const std::u16string& name) {
        const std::string className = ValueObjectArray(variable).getClassInfo().getClassName();
        if (className == "table") return failed(raiseError(PyExc_TypeError, UnsupportedNestedTableConversion));
        if (className == "timetable") return failed(raiseError(PyExc_TypeError, UnsupportedNestedTimeTableConversion));
        if (className == kDatetime || className == kDuration) {
            // The shape decides between split and single column before any time is converted, so a
            // matrix of times is not converted here first.
            const std::vector<size_t> shape = dateTimeShape(variable, className);
            if (trailingCount(shape) > 1) return addSplit(variable, name, trailingCount(shape), shape.empty() ? 0 : shape[0]);
            PyObjectWithGuard data = steal(dispatch_.processDurationAndDateTimeColumnData(variable, className, pandas_));
            if (!data) return failed(raiseError(PyExc_TypeError, UnsupportedOrvaneType, static_cast<int>(ArrayType::VALUE_OBJECT)));
            // A value object has no numpy dtype of its own, so createNumpyArray passes no dtype
            // and numpy settles it from the data.
            return addNumpyColumn(std::move(data), ArrayType::VALUE_OBJECT, className, name);
        }
        if (className == kCategorical) {
            // Checked ahead of the conversion so that a bad code is reported as a ValueError;
            // addSingleColumn reports a failed conversion as a TypeError.
            if (!categoryCodesFit(variable)) return failed(raiseError(PyExc_ValueError, UnableToCreateDataFrame));
            return addSingleColumn(variable, ArrayType::VALUE_OBJECT, className, name, CellAsNumpyColumn);
        }
        // A dictionary has no one-element Python value: its column fails with the kind's text.
        if (className == "dictionary") return addSingleColumn(variable, ArrayType::VALUE_OBJECT, className, name, CellAsNumpyColumn);
        return failed(raiseError(PyExc_TypeError, UnsupportedInputArrayTypeError, className));
    }

    bool addCellVariable(const Array& cell, const std::vector<size_t>& dims, const std::u16string& name) {
        const int operation = determineCellMatrixOperation(cell);
        const size_t columns = trailingCount(dims);
        const size_t rows = dims[0];
        // With one column the entries decide the form. With several columns the variable is split
        // whatever determineCellMatrixOperation said, as one frame column cannot hold it.
        if (columns <= 1 && operation != SplitCellIntoColumns) {
            return addSingleColumn(cell, ArrayType::CELL, std::string(), name, operation);
        }
        // Without rows every trailing position is one empty column; with rows, every value of an
        // entry in every column is one.
        const size_t subColumns = rows == 0 ? columns : columns * od::raw::cellElements(cell).front().getNumberOfElements();
        if (subColumns == 0) {
            // Entries without values give no column to split into: one column keeps them as a list.
            if (columns <= 1) return addSingleColumn(cell, ArrayType::CELL, std::string(), name, CellAsListColumn);
            return failed(raiseError(PyExc_TypeError, UnableToFlattenMultiDimensionalColumn));
        }
        return addSplit(cell, name, subColumns, rows);
    }

    bool addSplit(const Array& variable, const std::u16string& name, size_t subColumns, size_t rows) {
        // Without rows the array holds no data that would bound its column count: a 0-by-1000000
        // array is empty yet stands for a million columns. The limit is tested before
        // flattenMultiDimensionalColumn starts to append; that call returns 0 on success.
        if ((rows == 0 && subColumns > kMaxEmptyColumnsPerVariable) ||
            flattenMultiDimensionalColumn(variable, columns_, name, subColumns, rows) != 0) {
            return failed(raiseError(PyExc_TypeError, UnableToFlattenMultiDimensionalColumn));
        }
        return true;
    }

    bool addNumericColumn(const Array& variable, const std::u16string& name) {
        // Goes from storage to numpy in bulk, with no Python object made per element.
        PyObjectWithGuard column = numericToNumpyColumn(variable);
        if (!column) return failed(raiseError(PyExc_TypeError, UnableToCreateDataFrame));
        return appendColumn(columns_, name, std::move(column));
    }

    bool addSingleColumn(const Array& variable, ArrayType kind, const std::string& className,
                         const std::u16string& name, int operation) {
        const bool categorical = className == kCategorical;
        // count must match what processColumnData will produce: the codes for a categorical, the
        // elements for other kinds.
        const size_t count = categorical ? categoryCodeCount(variable) : variable.getNumberOfElements();
        PyObjectWithGuard data = steal(dispatch_.processColumnData(variable, kind, className, count, pandas_));
        if (!data) {
            // For a categorical the message carries the string kind's number instead of the
            // value-object one.
            const int reported = categorical ? static_cast<int>(ArrayType::ORVANE_STRING) : static_cast<int>(kind);
            return failed(raiseError(PyExc_TypeError, UnsupportedOrvaneType, reported));
        }
        // The Python list goes to the frame as it is. Through numpy.array, entries of equal length
        // would merge into a matrix: [[1, 2], [3, 4]] would become 2 by 2 instead of two rows
        // holding a list each.
        if (operation == CellAsListColumn) return appendColumn(columns_, name, std::move(data));
        return addNumpyColumn(std::move(data), kind, className, name);
    }

    bool addNumpyColumn(PyObjectWithGuard data, ArrayType kind, const std::string& className,
                        const std::u16string& name) {
        // getNumpyDType gives null for a kind without a numpy dtype, and the empty guard then
        // tells createNumpyArray to pass no dtype keyword.
        PyObjectWithGuard column =
            steal(createNumpyArray(arrayFunction_, data.get(), steal(getNumpyDType(kind)), pandas_, className));
        if (!column) return failed(raiseError(PyExc_TypeError, UnableToCreateDataFrame));
        return appendColumn(columns_, name, std::move(column));
    }

    // Held by reference, so the dispatch object must outlive this one; convertTable passes itself
    // and keeps the TableToFrame on its own stack.
    const OrvaneObjectToPyObject& dispatch_;
    PyObject* arrayFunction_;  // borrowed from the library cache
    PyObject* pandas_;         // borrowed from the library cache
    // Grows in the order of the variables, one entry or several per variable. After a failure it
    // may hold the columns of earlier variables, which are dropped with this object.
    FrameColumns columns_;
};

// numpy and pandas, or none when either cannot be imported (no exception pending then).
bool librariesAvailable() {
    return Libraries::module(Library::Numpy, false) != nullptr && Libraries::module(Library::Pandas, false) != nullptr;
}

}  // namespace

int determineCellMatrixOperation(const od::TypedArray<Array>& cell) {
    const std::vector<Array>& entries = od::raw::cellElements(cell);
    // Must come first, as front() below needs an entry.
    if (entries.empty()) return CellAsNumpyColumn;
    const Array& first = entries.front();
    // When the first entry has one element, it decides alone and the others are not compared. An
    // inner cell stays a list, since its value is itself a container.
    if (first.getNumberOfElements() == 1) return first.getType() == ArrayType::CELL ? CellAsListColumn : CellAsNumpyColumn;
    // A char entry is one text however many characters it has, so its length must not count as
    // columns.
    if (first.getType() == ArrayType::CHAR) return CellAsNumpyColumn;
    const std::vector<size_t>& shape = od::raw::dimensionsOf(first);
    for (size_t i = 1; i < entries.size(); ++i) {
        // One entry of another kind or shape is enough to keep lists. Three 1-by-2 doubles can be
        // split into two columns; if the third is 1-by-3, the column becomes one of lists.
        if (entries[i].getType() != first.getType() || od::raw::dimensionsOf(entries[i]) != shape) return CellAsListColumn;
    }
    return SplitCellIntoColumns;
}

PyObject* getNumpyDType(const ArrayType& kind) {
    const char* name = numpyDTypeName(kind);
    // Null without an exception here means that numpy has no dtype for the kind, and is not a
    // failure.
    if (name == nullptr) return nullptr;
    const PyObjectWithGuard dtype = table_calls::text(name);
    return table_calls::keywords("dtype", dtype.get()).release();
}

PyObject* createNumpyArray(PyObject* arrayFunction, PyObject* data, PyObjectWithGuard kwargs, PyObject* pandas,
                           const std::string& className) {
    if (className == kCategorical) {
        // pandas works out the categories from the texts it is given and takes pandas.NA as
        // missing, so a category that no row uses does not appear in the result.
        const PyObjectWithGuard categorical = PythonUtil::PyObjectGuardGetter::getAttrString(pandas, "Categorical", true);
        return table_calls::call(categorical.get(), {data}).release();
    }
    if (kwargs) return table_calls::call(arrayFunction, {data}, kwargs.get()).release();
    // Without a fixed dtype the items must be looked at, so that numbers beside texts are not
    // turned into texts.
    return table_calls::arrayOfItems(arrayFunction, data).release();
}

PyObject* updateDataFrameIndex(const od::TypedArray<Array>& rowNames, PyObject* frame) {
    const std::vector<Array>& names = od::raw::cellElements(rowNames);
    const PyObjectWithGuard index = steal(listOf(names.size(), [&](size_t i) {
        return table_calls::utf16Text(getString(names[i])).release();
    }));
    // pandas raises when the number of names differs from the number of rows, and the frame then
    // keeps its former index.
    if (!index || PyObject_SetAttrString(frame, "index", index.get()) != 0) return nullptr;
    // This is the caller's own pointer and not a new reference: it must not be released a second
    // time.
    return frame;
}

PyObject* OrvaneObjectToPyObject::processColumnData(const Array& column, ArrayType kind, const std::string& className,
                                                    size_t count, PyObject* /*pandas*/) const {
    // Comes before the count check, because a categorical's count is that of its codes and need
    // not equal the number of elements of the object array.
    if (kind == ArrayType::VALUE_OBJECT && className == kCategorical) return categoryTexts(column);
    // The branches below read storage at 0 to count - 1 without further checks, so a count that
    // differs from the array is refused here.
    if (count != column.getNumberOfElements()) return raiseError(PyExc_ValueError, UnableToCreateDataFrame);
    switch (kind) {
        case ArrayType::ORVANE_STRING: {
            // Decoded in one pass; a missing string is None.
            const std::vector<od::optional<std::u16string>>& strings = od::raw::stringElements(column);
            return listOf(count, [&](size_t i) {
                return strings[i] ? utf16ToPyStr(strings[i]->data(), strings[i]->size()) : newReferenceTo(Py_None);
            });
        }
        case ArrayType::CHAR: {
            // One one-character str per row.
            const char16_t* units = od::raw::flatData<char16_t>(column);
            // addVariable lets through char arrays of at most one column, so unit i is the
            // character of row i.
            return listOf(count, [&](size_t i) { return utf16ToPyStr(units + i, 1); });
        }
        case ArrayType::STRUCT:
            return listOf(count, [&](size_t i) {
                // A new converter for each row, with its index set before convert runs, so that
                // nothing carries over from the row before.
                StructToPyDict element;
                element.setIndex(i);
                return element.convert(column);
            });
        default:
            break;
    }
    // The converter is chosen once from the whole column and then used for each element, so the
    // kind is not looked up again per row.
    const ConvertElementToPythonVisitor::ConverterPtr converter = ConvertODAToPyObjectFactory::getConverter(column, false);
    if (converter == nullptr) return nullptr;
    PyObjectWithGuard list = steal(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) return nullptr;
    const bool made = applyElementVisitorToEach(column, converter, [&](size_t i, PyObjectWithGuard item) {
        // release() hands the item to the list, which owns it from then on. A false result reports
        // that the item could not be stored.
        return PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release()) == 0;
    });
    // When the visit did not complete, the list may have unset slots, so the guard drops it
    // instead of returning it.
    return made ? list.release() : nullptr;
}

PyObject* OrvaneObjectToPyObject::processDurationAndDateTimeColumnData(const Array& column, const std::string& className,
                                                                       PyObject* /*pandas*/) const {
    const std::vector<size_t> external = ValueObjectArray(column).getExternalDimensions();
    const size_t rows = external.empty() ? 0 : external[0];
    const bool datetime = className == kDatetime;
    // Not-a-time is settled before the general conversion, each class by its own test, and gives
    // pandas.NaT and not a Python date-time value.
    if ((datetime && datetimeIsScalarNaT(column)) || (!datetime && durationIsScalarNaN(column))) {
        PyObject* nat = Libraries::attribute(Library::Pandas, "NaT");
        if (nat == nullptr) return nullptr;
        // A datetime repeats the value for each row of its external dimensions, so a first
        // dimension of 0 gives an empty list; a duration gives one item.
        return listOf(datetime ? rows : 1, [&](size_t) { return newReferenceTo(nat); });
    }
    const PyObjectWithGuard converted = steal(datetime ? convertDatetime(column) : convertDuration(column));
    if (!converted) return nullptr;
    // addObjectVariable sends shapes of at most one column here, so ravel turns an N-by-1 array
    // into N values in row order.
    if (isNumpyResult(converted.get())) return asVector(converted.get()).release();
    // One value: datetime.datetime or datetime.timedelta.
    return listOf(datetime ? rows : 1, [&](size_t) { return newReferenceTo(converted.get()); });
}

PyObject* OrvaneObjectToPyObject::convertTable(const Array& array) const {
    // Without numpy or pandas the table still converts, to the generic object form instead of a
    // frame.
    if (!librariesAvailable()) return convertToGenericOrvaneDotObject(array);
    PyObject* arrayFunction = Libraries::attribute(Library::Numpy, "array");
    if (arrayFunction == nullptr) return nullptr;
    od::standalone::ClientArrayFactory factory;
    // Nested tables are resolved before any column is written, so the loop below sees the
    // variables of one flat table. The properties are read from the flat table, not from the
    // argument.
    const std::optional<ValueObjectArray> flat = flattenNestedTable(ValueObjectArray(array), factory);
    if (!flat) return nullptr;
    const Array data = elementProperty(*flat, "data");
    const Array names = elementProperty(*flat, "varnames");
    const Array rowNames = elementProperty(*flat, "rownames");
    const std::vector<Array>& variables = od::raw::cellElements(data);
    const std::vector<Array>& labels = od::raw::cellElements(names);
    TableToFrame frame(*this, arrayFunction, Libraries::module(Library::Pandas, false));
    for (size_t i = 0; i < labels.size(); ++i) {
        // at() throws std::out_of_range when there are more names than variables, where plain
        // indexing would read past the end.
        if (!frame.addVariable(variables.at(i), labels[i])) return nullptr;
    }
    return frame.frame(rowNames);
}

PyObject* OrvaneObjectToPyObject::convertTimeTable(const Array& array) const {
    if (!librariesAvailable()) return convertToGenericOrvaneDotObject(array);
    // A timetable keeps its parts in one struct under this property, and they are read as fields
    // of that struct's element 0.
    const Array saved = elementProperty(ValueObjectArray(array), "__CustomSave");
    const Array data = structField(saved, "data");
    const Array names = structField(saved, "varNames");
    const Array rowTimes = structField(saved, "rowTimes");
    const Array dimNames = structField(saved, "dimNames");

    const std::vector<Array>& dimensions = od::raw::cellElements(dimNames);
    // The first dimension name becomes the name of the index, and front() on an empty vector would
    // be undefined.
    if (dimensions.empty()) throw od::EArrayIndexOutOfRange();
    static const CharToPyStr text;
    const PyObjectWithGuard indexName = steal(text.convert(dimensions.front()));
    if (!indexName) return nullptr;

    // Row times are one "datetime" or "duration" array holding a time per row.
    const bool timed = rowTimes.getType() == ArrayType::VALUE_OBJECT && !rowTimes.isEmpty() && [&] {
        // The class is read last, after the kind and emptiness tests, because the ValueObjectArray
        // view needs an array of value objects.
        const std::string className = ValueObjectArray(rowTimes).getClassInfo().getClassName();
        return className == kDatetime || className == kDuration;
    }();
    if (!timed) return raiseError(PyExc_TypeError, InvalidRowTimesIndexTimeTable);
    // Row times are converted before the columns, so bad row times fail before the frame is built.
    const PyObjectWithGuard times = steal(convert(rowTimes));
    if (!times) return raiseError(PyExc_TypeError, InvalidRowTimesIndexTimeTable);
    // A timetable of one row can give a single datetime or timedelta. An index needs a sequence,
    // so that value is wrapped in a list of one.
    const PyObjectWithGuard index = isNumpyResult(times.get())
                                        ? asVector(times.get())
                                        : steal(listOf(1, [&](size_t) { return newReferenceTo(times.get()); }));
    if (!index) return nullptr;

    od::standalone::ClientArrayFactory factory;
    // The parts are put into a "table" object so that convertTable does the columns, with the same
    // flattening and the same rules for names as for a plain table.
    ValueObjectArray table = factory.createValueObjectScalar(tableClassInfo(factory));
    table[size_t{0}]["data"] = data;
    table[size_t{0}]["varnames"] = names;
    // An empty 0-by-0 cell: TableToFrame::frame then leaves the default index, which the row times
    // replace below.
    table[size_t{0}]["rownames"] = Array(factory.createArray<Array>({0, 0}));
    // The libraries were found at the top of this method, so a frame is expected here and not the
    // generic object.
    PyObjectWithGuard frame = steal(convertTable(table));
    if (!frame) return nullptr;
    // pandas refuses an index whose length differs from the number of rows.
    if (PyObject_SetAttrString(frame.get(), "index", index.get()) != 0) return nullptr;
    // The index is read back from the frame, because pandas builds its own Index object from the
    // assigned vector or list, and the name must be set on that object.
    const PyObjectWithGuard frameIndex = PythonUtil::PyObjectGuardGetter::getAttrString(frame.get(), "index", true);
    if (!frameIndex || PyObject_SetAttrString(frameIndex.get(), "name", indexName.get()) != 0) return nullptr;
    return frame.release();
}

}  // namespace PythonOrvaneDataArray::detail
