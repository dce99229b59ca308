// Value objects and handle references to Python: by class name, or as the generic orvane.object.
#pragma once

#include <string>

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// Value objects go to the conversion of their class (the whole array's class, compared exactly);
// "missing" gives None; any other class, and every handle-reference array, comes back as an
// orvane.object proxy holding the array unchanged.
class OrvaneObjectToPyObject : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;

    // A new orvane.object sharing the array, with its kind and dimensions; null with the
    // exception set.
    PyObject* convertToGenericOrvaneDotObject(const Array& array) const;

    // One class-specific conversion of a value-object array.
    using ClassConversion = PyObject* (OrvaneObjectToPyObject::*)(const Array& array) const;
    // The conversion for an exact class name (case and full length), or null for a class
    // without one of its own.
    static ClassConversion conversionForClass(const std::string& className) noexcept;

    // A "dictionary" value object as a new orvane.dictionary (DictionaryConverters.cpp).
    PyObject* convertDictionary(const Array& array) const;
    // A "datetime" value object. One element (by its external dimensions): a datetime.datetime of
    // Year, Month, Day, Hour, Minute (INT64, or DOUBLE rounded half away from zero) and Second
    // (DOUBLE, to the microsecond), with a tzinfo from "TimeZone" (none, a zoneinfo.ZoneInfo of
    // the name, or a datetime.timezone of an offset text such as "+05:30" or "-0530"). Any other
    // count: a "datetime64[ns]" array of the "DateString" texts shaped by the external dimensions
    // (one dimension for 1-by-N), missing texts as not-a-time, the time zone not read; without
    // numpy, the generic orvane.object. Defined in DateTimeConverters.cpp.
    PyObject* convertDatetime(const Array& array) const;
    // A "duration" value object: a datetime.timedelta when "millis" holds one value, otherwise a
    // "timedelta64[ms]" array shaped like "millis" (NaN as not-a-time), or without numpy the
    // generic orvane.object. Defined in DateTimeConverters.cpp.
    PyObject* convertDuration(const Array& array) const;

    // A "table" value object as a pandas.DataFrame: nested tables flattened one level, variables of
    // more than one column split, every column name made unique, the row names as the index; the
    // generic orvane.object when numpy or pandas cannot be imported. Defined in
    // convert/table/TableToFrame.cpp.
    PyObject* convertTable(const Array& array) const;
    // A "timetable" value object as a pandas.DataFrame indexed by its row times and named from
    // "dimNames"; its variables as a table's. Defined in convert/table/TableToFrame.cpp.
    PyObject* convertTimeTable(const Array& array) const;
    // One table variable of one column as a new list of `count` items (strings with None for
    // missing ones, one str per char, one dict per struct element, the category texts of a
    // "categorical" with pandas.NA for undefined and empty ones, otherwise element by element);
    // null with the exception set.
    PyObject* processColumnData(const Array& column, ArrayType kind, const std::string& className, size_t count,
                                PyObject* pandas) const;
    // A one-column "datetime" or "duration" variable as its column data: a one-dimensional numpy
    // array of many rows, or a list holding the one value (pandas.NaT for a not-a-time); null with
    // the exception set.
    PyObject* processDurationAndDateTimeColumnData(const Array& column, const std::string& className,
                                                   PyObject* pandas) const;

private:
    PyObject* convertMissing(const Array& array) const;
};

}  // namespace PythonOrvaneDataArray::detail
