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
// at least four characters, then the fields down to the unit. "NaT" for not-a-time. False, with
// out unchanged, for a value this arithmetic does not cover exactly (a count whose product with
// the multiplier, or whose year, leaves 64 bits): numpy is then asked instead.
bool appendDatetime64Text(int64_t count, DateTimeUnit unit, int64_t multiplier, std::u16string& out);

// The nanoseconds since 1970-01-01T00:00 of a text of the plain forms "NaT" (not-a-time),
// "YYYY-MM-DD" and "YYYY-MM-DD" followed by "T" or a space and "hh", "hh:mm", "hh:mm:ss" or
// "hh:mm:ss.f" with one to nine fraction digits, for a valid date of the years 1678 to 2261, which
// datetime64[ns] holds without overflow. Empty for every other text: the caller leaves such texts
// to numpy's own parser, which also knows the forms this one does not.
std::optional<int64_t> parseDatetime64Nanoseconds(std::u16string_view text) noexcept;

}  // namespace PythonOrvaneDataArray::detail::datetime_math
