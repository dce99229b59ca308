// Python, pandas and numpy date-times and time spans to the engine's "datetime" and "duration"
// value objects.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail {

using brevant::orvanedata::ValueObjectArray;
using brevant::orvanedata::standalone::ClientArrayFactory;

// datetime.datetime, pandas.Timestamp and any object with their attributes: a 1-by-1 "datetime"
// with "TimeZone" on the array, then Year, Month, Day, Hour, Minute (INT64) and Second (DOUBLE,
// microseconds included; pandas' nanoseconds are dropped) on its element.
class PyDatetimeToDatetime : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;

    // "TimeZone": empty for a naive value, the key of a zoneinfo.ZoneInfo zone, the "+hh:mm:ss"
    // UTC offset of the value for a datetime.timezone zone or a ZoneInfo without a usable key.
    // False with the exception pending for any other zone type or a failing call.
    static bool setTimeZoneProperty(ClientArrayFactory& factory, PyObject* dateTime, ValueObjectArray& object);
    // "Second": second + microsecond / 1000000, in double precision.
    static bool setSeconds(ClientArrayFactory& factory, PyObject* dateTime, ValueObjectArray& object);
};

// numpy.datetime64 scalars: a 1-by-1 "datetime" whose "DateString" is the value's str(), written in
// C++ as for an array element; an object that only imitates one gives its own __str__().
class PyNumpyDatetime64ScalarToDatetime : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// numpy arrays of dtype kind "M": a 1-by-1 "datetime" whose "DateString" has the numpy shape and
// holds each element's str() in column-major order, all written in C++ at once.
class PyNumpyDatetime64ArrayToDatetime : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// datetime.timedelta, pandas.Timedelta and any object with their attributes: a 1-by-1
// "duration" whose "millis" is the whole number of milliseconds (microseconds truncated).
class PyTimedeltaToDuration : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;

    // days * 86400000 + seconds * 1000 + microseconds / 1000; empty with the exception pending
    // (OverflowError "date or time value out of range for ORVANE" when it exceeds 64 bits).
    static std::optional<int64_t> convertToMilliseconds(PyObject* timeSpan);
};

// numpy.timedelta64 scalars and arrays of dtype kind "m": a 1-by-1 "duration" whose "millis" is
// the array package's DOUBLE array of the values in milliseconds, NaN for not-a-time, in or
// outside a table alike. Milliseconds beyond 64 bits raise OverflowError "date or time value out
// of range for ORVANE".
class PyNumpyTimedelta64ToDuration : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// The integer attribute `name` of obj. A missing attribute raises IndexError "unable to retrieve
// attribute '<name>'"; a value that is no int within 64 bits keeps the interpreter's exception.
std::optional<int64_t> getIntegerValueFromPythonObjectProperty(PyObject* obj, const char* name);

// Sets property `propertyName` of element 0 to the INT64 scalar of attribute `attributeName`.
bool setOneToOneIntegerProperty(ClientArrayFactory& factory, PyObject* obj, ValueObjectArray& object,
                                const char* propertyName, const char* attributeName);

// numpy timedelta64 data (a scalar or an array) as the DOUBLE array of its milliseconds, as
// numpy's astype("timedelta64[ms]") counts them but exactly, NaN for not-a-time.
std::optional<Array> convertTimedelta64ToFloat(PyObject* obj);

}  // namespace PythonOrvaneDataArray::detail
