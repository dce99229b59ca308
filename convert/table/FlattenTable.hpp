// Tables whose variables are tables or timetables, flattened one level into a table of plain columns.
#pragma once

#include <optional>
#include <string>

#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"

namespace PythonOrvaneDataArray::detail {

// The text of a char array (a name) as UTF-16, every character kept, cut at its first U+0000.
// Another kind throws the array library's error.
std::u16string getString(const brevant::orvanedata::Array& chars);

// The class information of the "table" value objects made on the way back, made once with the
// factory of the first call.
const brevant::orvanedata::ClassInfo& tableClassInfo(brevant::orvanedata::ArrayFactory& factory);

// A "table" value object holding the table's "rownames" and its variables, every variable that is
// itself a table or timetable replaced by that table's columns: its row names (a cell) or row times
// first when it has them, named outer + "_Row", then its variables, named outer + "_" + inner.
// Deeper tables stay value objects. Empty with a Python exception set: TypeError
// "invalid 'RowTimes' index ..." for a nested timetable whose row times are no value object or
// have no elements, ValueError "unable to create pandas.DataFrame object" for a table whose names
// and variables differ in count. Properties of another kind throw the array library's error.
std::optional<brevant::orvanedata::ValueObjectArray> flattenNestedTable(
    const brevant::orvanedata::ValueObjectArray& table, brevant::orvanedata::standalone::ClientArrayFactory& factory);

}  // namespace PythonOrvaneDataArray::detail
