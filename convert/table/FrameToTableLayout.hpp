// The engine's "table", "timetable" and "categorical" value objects as this side writes them:
// every property and field in its order, kind and shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"

namespace PythonOrvaneDataArray::detail::frame_in {

using brevant::orvanedata::Array;
using brevant::orvanedata::standalone::ClientArrayFactory;

// A 1-by-1 "table": "data" and "varnames" are 1-by-N cells of the variables and of their names
// (char rows), "nrows" and "nvars" their counts; every other property is the same for all tables.
Array makeTable(ClientArrayFactory& factory, std::vector<Array>&& variables, std::vector<Array>&& names,
                size_t rows);

// A 1-by-1 "timetable" whose one property "__CustomSave" holds the variables, their names, the
// row times and the name of the time column among 25 fields.
Array makeTimetable(ClientArrayFactory& factory, std::vector<Array>&& variables, std::vector<Array>&& names,
                    Array rowTimes, Array timeName, size_t rows);

// A 1-by-1 "categorical": "categoryNames" a k-by-1 cell of char rows, "codes" the n-by-1 uint8
// codes (code c names category c, counted from 1).
Array makeCategorical(ClientArrayFactory& factory, const std::vector<std::u16string>& names, Array codes);

}  // namespace PythonOrvaneDataArray::detail::frame_in
