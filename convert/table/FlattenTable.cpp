// Tables whose variables are tables or timetables, flattened one level into a table of plain columns.
#include "convert/table/FlattenTable.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using od::Array;
using od::ArrayType;
using od::ValueObjectArray;

const od::OrvaneClassIdentifier& tableClass() {
    static const od::OrvaneClassIdentifier id(std::string("table"));
    return id;
}

const od::OrvaneClassIdentifier& timetableClass() {
    static const od::OrvaneClassIdentifier id(std::string("timetable"));
    return id;
}

// Property `name` of element 0; a missing element or property throws the array library's error.
Array elementProperty(const ValueObjectArray& objects, const char* name) { return objects[size_t{0}][name]; }

// Field `name` of element 0 of a struct; another kind or a missing field throws.
Array structField(const Array& structArray, const char* name) {
    const od::StructArray view(structArray);
    return view[size_t{0}][name];
}

bool sameCount(const std::vector<Array>& data, const std::vector<Array>& names) {
    if (data.size() == names.size()) return true;
    // Names and variables pair up by position: a count that differs leaves one side unread.
    raiseError(PyExc_ValueError, UnableToCreateDataFrame);
    return false;
}

// The class of a variable that is a table or timetable; none for every other variable, also for
// one that cannot be viewed or classified.
std::optional<od::OrvaneClassIdentifier> nestedTableClass(const Array& variable) {
    if (variable.getType() != ArrayType::VALUE_OBJECT) return std::nullopt;
    try {
        od::OrvaneClassIdentifier id = ValueObjectArray(variable).getClassInfo().getClassIdentifier();
        if (id == tableClass() || id == timetableClass()) return id;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The state of one flattening. Sub-names are kept per outer position, so that two outer variables
// of one name keep their own columns and names.
class NestedTableFlattener {
public:
    NestedTableFlattener(const std::vector<Array>& data, const std::vector<Array>& names)
        : data_(data), names_(names) {
        columns_.reserve(data.size());
        outerNames_.reserve(data.size());
        subNames_.reserve(data.size());
        nestedAt_.reserve(data.size());
    }

    // Variable i: its own column, or the columns of the table it holds.
    bool processColumn(size_t i) {
        outerNames_.push_back(getString(names_[i]));
        subNames_.emplace_back();
        const Array& variable = data_[i];
        const std::optional<od::OrvaneClassIdentifier> nested = nestedTableClass(variable);
        nestedAt_.push_back(nested.has_value());
        if (!nested) {
            columns_.push_back(variable);
            return true;
        }
        const ValueObjectArray table(variable);
        if (*nested == timetableClass()) return handleNestedTableColumnForTimetable(table);
        return handleNestedTableColumnForTable(table);
    }

    std::vector<Array> takeColumns() { return std::move(columns_); }

    // outer for a plain variable, outer + "_" + sub-name for each column that a nested one gave (a
    // nested table without variables or row names gives none).
    std::vector<Array> constructFlattenedColumnNames(od::ArrayFactory& factory) const {
        std::vector<Array> names;
        names.reserve(columns_.size());
        for (size_t p = 0; p < outerNames_.size(); ++p) {
            if (!nestedAt_[p]) {
                names.push_back(factory.createCharArray(outerNames_[p]));
                continue;
            }
            for (const std::u16string& sub : subNames_[p]) names.push_back(factory.createCharArray(outerNames_[p] + u"_" + sub));
        }
        return names;
    }

private:
    bool handleNestedTableColumnForTable(const ValueObjectArray& table) {
        const Array data = elementProperty(table, "data");
        const Array names = elementProperty(table, "varnames");
        const Array rowNames = elementProperty(table, "rownames");
        const std::vector<Array>& variables = od::raw::cellElements(data);
        const std::vector<Array>& labels = od::raw::cellElements(names);
        if (!sameCount(variables, labels)) return false;
        if (rowNames.getType() == ArrayType::CELL && !rowNames.isEmpty()) appendColumn(rowNames, u"Row");
        return appendVariables(variables, labels);
    }

    bool handleNestedTableColumnForTimetable(const ValueObjectArray& timetable) {
        const Array saved = elementProperty(timetable, "__CustomSave");
        const Array data = structField(saved, "data");
        const Array names = structField(saved, "varNames");
        const std::vector<Array>& variables = od::raw::cellElements(data);
        const std::vector<Array>& labels = od::raw::cellElements(names);
        const Array rowTimes = structField(saved, "rowTimes");
        if (rowTimes.getType() != ArrayType::VALUE_OBJECT || rowTimes.isEmpty()) {
            raiseError(PyExc_TypeError, InvalidRowTimesIndexTimeTable);
            return false;
        }
        if (!sameCount(variables, labels)) return false;
        appendColumn(rowTimes, u"Row");
        return appendVariables(variables, labels);
    }

    bool appendVariables(const std::vector<Array>& variables, const std::vector<Array>& labels) {
        for (size_t j = 0; j < variables.size(); ++j) appendColumn(variables[j], getString(labels[j]));
        return true;
    }

    void appendColumn(const Array& column, std::u16string subName) {
        columns_.push_back(column);
        subNames_.back().push_back(std::move(subName));
    }

    const std::vector<Array>& data_;
    const std::vector<Array>& names_;
    std::vector<Array> columns_;
    std::vector<std::u16string> outerNames_;
    std::vector<std::vector<std::u16string>> subNames_;
    std::vector<bool> nestedAt_;
};

}  // namespace

std::u16string getString(const Array& chars) {
    const char16_t* units = od::raw::flatData<char16_t>(chars);
    const size_t count = chars.getNumberOfElements();
    if (units == nullptr) return {};
    return std::u16string(units, std::find(units, units + count, u'\0'));
}

const od::ClassInfo& tableClassInfo(od::ArrayFactory& factory) {
    static const od::ClassInfo info = factory.createClassInfo(tableClass());
    return info;
}

std::optional<ValueObjectArray> flattenNestedTable(const ValueObjectArray& table,
                                                   od::standalone::ClientArrayFactory& factory) {
    const Array data = elementProperty(table, "data");
    const Array names = elementProperty(table, "varnames");
    const Array rowNames = elementProperty(table, "rownames");
    od::raw::cellElements(rowNames);  // the row names are a cell, or the table is refused
    const std::vector<Array>& variables = od::raw::cellElements(data);
    const std::vector<Array>& labels = od::raw::cellElements(names);
    if (!sameCount(variables, labels)) return std::nullopt;

    NestedTableFlattener flattener(variables, labels);
    for (size_t i = 0; i < variables.size(); ++i) {
        if (!flattener.processColumn(i)) return std::nullopt;
    }
    std::vector<Array> flatNames = flattener.constructFlattenedColumnNames(factory);
    std::vector<Array> columns = flattener.takeColumns();

    ValueObjectArray flat = factory.createValueObjectScalar(tableClassInfo(factory));
    const size_t count = columns.size();
    flat[size_t{0}]["data"] = Array(factory.createCellFromElements({1, count}, std::move(columns)));
    const size_t nameCount = flatNames.size();
    flat[size_t{0}]["varnames"] = Array(factory.createCellFromElements({1, nameCount}, std::move(flatNames)));
    flat[size_t{0}]["rownames"] = rowNames;
    return flat;
}

}  // namespace PythonOrvaneDataArray::detail
