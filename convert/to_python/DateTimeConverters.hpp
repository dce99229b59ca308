// The engine's "datetime" and "duration" value objects back to Python: datetime.datetime and
// datetime.timedelta for one value, numpy "datetime64[ns]" and "timedelta64[ms]" arrays otherwise.
// The two conversions themselves are the value-object dispatch's members convertDatetime and
// convertDuration (ObjectConverters.hpp), defined with their helpers in DateTimeConverters.cpp.
#pragma once

#include "convert/to_python/ConvertODAToPyObject.hpp"

namespace PythonOrvaneDataArray::detail {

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
