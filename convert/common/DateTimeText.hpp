// The ISO 8601 texts of numpy date-times, written and read in C++ so that whole arrays never pass
// through Python one element at a time. No Python inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/common/DateTimeArithmetic.hpp"

namespace PythonOrvaneDataArray::detail::datetime_math {

// Appends to out the text that numpy's str() gives a datetime64 of `count` times `multiplier`
// units since 1970-01-01T00:00 ("2021-03-04T05:06:07.250", "-001-01-01", "1969-12"): the year with
// at least four characters, then the fields down to the unit; "NaT" for not-a-time. Every count of
// every unit is written exactly, in 128 bits where 64 do not hold a step (a count times its
// multiplier, a year beyond 64 bits), also where numpy's own 64-bit arithmetic wraps or refuses.
// False, with out unchanged, for what has no such text: a generic count other than not-a-time,
// or a multiplier numpy cannot make (below 1 or from 2^31 on).
bool appendDatetime64Text(int64_t count, DateTimeUnit unit, int64_t multiplier, std::u16string& out);

// What a date text says as a datetime64[ns], for the plain forms "NaT" and "YYYY-MM-DD" followed
// by nothing or by "T" or a space and "hh", "hh:mm", "hh:mm:ss" or "hh:mm:ss.f" with one to nine
// fraction digits, for a valid date of the years 0000 to 9999.
enum class DateTextReading {
    Nanoseconds,  // the count is set (not-a-time for "NaT")
    OutOfRange,   // a valid date and time that datetime64[ns] cannot hold
    NotPlain,     // any other text: numpy's parser, which knows more forms, decides
};
DateTextReading parseDatetime64Nanoseconds(std::u16string_view text, int64_t& nanoseconds) noexcept;

// The year of a datetime64[ns] count other than not-a-time.
int64_t yearOfNanoseconds(int64_t nanoseconds) noexcept;

}  // namespace PythonOrvaneDataArray::detail::datetime_math
