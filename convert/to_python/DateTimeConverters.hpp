// The engine's "datetime" and "duration" value objects back to Python: datetime.datetime and
// datetime.timedelta for one value, numpy "datetime64[ns]" and "timedelta64[ms]" arrays otherwise.
#pragma once

#include <functional>

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

// What an array of date-times or durations becomes when numpy cannot be imported: the generic
// orvane.object of the value-object dispatch. One value needs no numpy and never comes here.
using GenericObjectConversion = std::function<PyObject*(const Array&)>;

// A "datetime" value object. One element (by its external dimensions): a datetime.datetime of
// Year, Month, Day, Hour, Minute (INT64, or DOUBLE rounded half away from zero) and Second
// (DOUBLE, to the microsecond), with a tzinfo from "TimeZone" (none, a zoneinfo.ZoneInfo of the
// name, or a datetime.timezone of an offset text such as "+05:30" or "-0530"). Any other count: a
// "datetime64[ns]" array of the "DateString" texts, shaped by the external dimensions (one
// dimension for 1-by-N), missing texts as not-a-time; the time zone is not read then.
PyObject* convertDatetime(const Array& array, const GenericObjectConversion& withoutNumpy);

// A "duration" value object: a datetime.timedelta when "millis" holds one value, otherwise a
// "timedelta64[ms]" array shaped like "millis" (NaN as not-a-time).
PyObject* convertDuration(const Array& array, const GenericObjectConversion& withoutNumpy);

// Whether the array is a one-element "datetime" whose DOUBLE "Year" is NaN: the scalar
// not-a-time that a table column holds. Never raises.
bool datetimeIsScalarNaT(const Array& array);

// A date-time component: element 0 of a DOUBLE array as an int, rounded half away from zero.
// NaN raises ValueError "conversion of ORVANE datetime scalar 'NaT' to Python not supported".
class DoubleToPyLong : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
};

// Element 0 of a DOUBLE array of seconds as the tuple (seconds, microseconds), both truncated
// toward zero from the value rounded to the microsecond: 30.5 gives (30, 500000).
class DoubleToPySecondsAndMicroseconds : public ConvertODAToPyObject {
public:
    PyObject* convert(const Array& array) const override;
};

}  // namespace PythonOrvaneDataArray::detail
