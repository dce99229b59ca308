// Integer date and time arithmetic of the date and time conversions: checked, exact, no Python.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace PythonOrvaneDataArray::detail::datetime_math {

// numpy's not-a-time: the smallest 64-bit count, in every unit.
inline constexpr int64_t kNotATime = std::numeric_limits<int64_t>::min();

inline constexpr int64_t kMillisecondsPerSecond = 1000;
inline constexpr int64_t kMillisecondsPerMinute = 60 * kMillisecondsPerSecond;
inline constexpr int64_t kMillisecondsPerHour = 60 * kMillisecondsPerMinute;
inline constexpr int64_t kMillisecondsPerDay = 24 * kMillisecondsPerHour;
inline constexpr int64_t kMicrosecondsPerSecond = 1000000;

inline std::optional<int64_t> checkedMultiply(int64_t a, int64_t b) noexcept {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

inline std::optional<int64_t> checkedAdd(int64_t a, int64_t b) noexcept {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// Division rounding toward minus infinity, and the remainder that goes with it (never negative),
// for a positive divisor; defined for every a, INT64_MIN included.
inline int64_t floorDivide(int64_t a, int64_t divisor) noexcept {
    const int64_t quotient = a / divisor;
    return (a % divisor < 0) ? quotient - 1 : quotient;
}

inline int64_t floorModulo(int64_t a, int64_t divisor) noexcept {
    const int64_t remainder = a % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// The whole milliseconds of a time span: days * 86400000 + seconds * 1000 + microseconds / 1000,
// the last truncated toward zero; empty when the result does not fit 64 bits.
inline std::optional<int64_t> timeSpanMilliseconds(int64_t days, int64_t seconds, int64_t microseconds) noexcept {
    const std::optional<int64_t> dayPart = checkedMultiply(days, kMillisecondsPerDay);
    const std::optional<int64_t> secondPart = checkedMultiply(seconds, kMillisecondsPerSecond);
    if (!dayPart || !secondPart) return std::nullopt;
    const std::optional<int64_t> sum = checkedAdd(*dayPart, *secondPart);
    if (!sum) return std::nullopt;
    return checkedAdd(*sum, microseconds / 1000);
}

// A UTC offset of t milliseconds as text: "-" for a negative t and "+" otherwise, then hours (two
// digits at least), minutes and seconds, each truncated toward zero; milliseconds are dropped, so
// that minus half a second is "-00:00:00".
inline std::string utcOffsetText(int64_t milliseconds) {
    const int64_t hours = milliseconds / kMillisecondsPerHour;
    const int64_t minutes = (milliseconds % kMillisecondsPerHour) / kMillisecondsPerMinute;
    const int64_t seconds = (milliseconds % kMillisecondsPerMinute) / kMillisecondsPerSecond;
    // Magnitudes as unsigned: none of the three is INT64_MIN, but negating through unsigned keeps
    // that true by construction.
    const auto magnitude = [](int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); };
    const auto twoDigits = [](uint64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return std::string(milliseconds < 0 ? "-" : "+") + twoDigits(magnitude(hours)) + ":" +
           twoDigits(magnitude(minutes)) + ":" + twoDigits(magnitude(seconds));
}

// x rounded to the nearest integer, halves away from zero (as llround rounds); empty when x is
// NaN, infinite or the result does not fit 64 bits.
inline std::optional<int64_t> roundHalfAwayFromZero(double x) noexcept {
    const double rounded = std::round(x);
    // 2^63 is exact as a double; the comparisons are false for NaN.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(rounded);
}

struct SecondsAndMicroseconds {
    int64_t seconds;
    int64_t microseconds;
};

// Seconds with a fraction as whole seconds and microseconds: b = x * 1000000 rounded half away
// from zero, then b / 1000000 and b % 1000000, truncated toward zero (30.5 gives 30 and 500000,
// 59.9999996 gives 60 and 0); empty when b cannot be held (NaN included).
inline std::optional<SecondsAndMicroseconds> splitSeconds(double x) noexcept {
    const std::optional<int64_t> b = roundHalfAwayFromZero(x * 1000000.0);
    if (!b) return std::nullopt;
    return SecondsAndMicroseconds{*b / kMicrosecondsPerSecond, *b % kMicrosecondsPerSecond};
}

// The units of numpy's datetime64 and timedelta64, by the names numpy gives them ("Y", "M", "W",
// "D", "h", "m", "s", "ms", "us", "ns", "ps", "fs", "as", "generic"). A generic count has no unit
// of its own: in practice it is not-a-time, and cast to a unit it keeps its number.
enum class DateTimeUnit { Year, Month, Week, Day, Hour, Minute, Second, Millisecond, Microsecond, Nanosecond,
                          Picosecond, Femtosecond, Attosecond, Generic };

inline std::optional<DateTimeUnit> dateTimeUnitFromName(std::string_view name) noexcept {
    static constexpr std::pair<std::string_view, DateTimeUnit> kNames[] = {
        {"Y", DateTimeUnit::Year},         {"M", DateTimeUnit::Month},        {"W", DateTimeUnit::Week},
        {"D", DateTimeUnit::Day},          {"h", DateTimeUnit::Hour},         {"m", DateTimeUnit::Minute},
        {"s", DateTimeUnit::Second},       {"ms", DateTimeUnit::Millisecond}, {"us", DateTimeUnit::Microsecond},
        {"ns", DateTimeUnit::Nanosecond},  {"ps", DateTimeUnit::Picosecond},  {"fs", DateTimeUnit::Femtosecond},
        {"as", DateTimeUnit::Attosecond},  {"generic", DateTimeUnit::Generic},
    };
    for (const auto& [text, unit] : kNames) {
        if (text == name) return unit;
    }
    return std::nullopt;
}

// Where 64 bits do not hold a step of the arithmetic (a count times its unit's multiplier, the
// year of a far day), 128 bits do: numpy's counts are 64 bits and its multipliers below 2^31.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

inline Int128 floorDivide(Int128 a, Int128 divisor) noexcept {
    const Int128 quotient = a / divisor;
    return (a % divisor < 0) ? quotient - 1 : quotient;
}

inline Int128 floorModulo(Int128 a, Int128 divisor) noexcept {
    const Int128 remainder = a % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// Whether v is a count that datetime64 and timedelta64 hold: 64 bits, the smallest of which is
// not-a-time and so no instant or span.
inline bool fitsSixtyFourBitCount(Int128 v) noexcept {
    return v > std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// What numpy's astype("timedelta64[ms]") computes for the counts of a timedelta64 unit, exactly:
// count * multiplier in milliseconds, floored to a whole millisecond (finer units), with years of
// 365.2425 days and months of a twelfth of that. Generic counts keep their number.
class TimedeltaToMilliseconds {
public:
    // Empty for a multiplier numpy cannot make (below 1 or from 2^31 on).
    static std::optional<TimedeltaToMilliseconds> forUnit(DateTimeUnit unit, int64_t multiplier) noexcept {
        if (multiplier < 1 || multiplier > std::numeric_limits<int32_t>::max()) return std::nullopt;
        // Milliseconds per unit as numerator / denominator.
        int64_t numerator = 1;
        int64_t denominator = 1;
        switch (unit) {
            case DateTimeUnit::Year: numerator = 31556952000; break;
            case DateTimeUnit::Month: numerator = 2629746000; break;
            case DateTimeUnit::Week: numerator = 7 * kMillisecondsPerDay; break;
            case DateTimeUnit::Day: numerator = kMillisecondsPerDay; break;
            case DateTimeUnit::Hour: numerator = kMillisecondsPerHour; break;
            case DateTimeUnit::Minute: numerator = kMillisecondsPerMinute; break;
            case DateTimeUnit::Second: numerator = kMillisecondsPerSecond; break;
            case DateTimeUnit::Millisecond: break;
            case DateTimeUnit::Microsecond: denominator = 1000; break;
            case DateTimeUnit::Nanosecond: denominator = 1000000; break;
            case DateTimeUnit::Picosecond: denominator = 1000000000; break;
            case DateTimeUnit::Femtosecond: denominator = 1000000000000; break;
            case DateTimeUnit::Attosecond: denominator = 1000000000000000; break;
            case DateTimeUnit::Generic: break;
        }
        // In lowest terms, so that "10ns" divides by 100000 and never multiplies at all.
        const Int128 scaled = Int128{numerator} * multiplier;
        const int64_t common = static_cast<int64_t>(greatestCommonDivisor(scaled, denominator));
        return TimedeltaToMilliseconds(scaled / common, denominator / common);
    }

    // The milliseconds of one count other than not-a-time; empty when they are beyond what a
    // timedelta64[ms] holds (64 bits, the smallest value being not-a-time).
    std::optional<int64_t> operator()(int64_t count) const noexcept {
        int64_t product = 0;
        if (numerator_ <= std::numeric_limits<int64_t>::max() &&
            !__builtin_mul_overflow(count, static_cast<int64_t>(numerator_), &product)) {
            const int64_t milliseconds = denominator_ == 1 ? product : floorDivide(product, denominator_);
            if (milliseconds == kNotATime) return std::nullopt;
            return milliseconds;
        }
        Int128 wide = 0;
        if (__builtin_mul_overflow(Int128{count}, numerator_, &wide)) return std::nullopt;
        const Int128 milliseconds = floorDivide(wide, Int128{denominator_});
        if (!fitsSixtyFourBitCount(milliseconds)) return std::nullopt;
        return static_cast<int64_t>(milliseconds);
    }

    // Calls body(convert) with a function object of operator()'s meaning and returns its result.
    // For the common units (nanoseconds, microseconds, milliseconds) the divisor of that object is
    // a compile-time constant, so that a million counts divide by multiplication.
    template <typename Body>
    decltype(auto) withConverter(Body&& body) const {
        if (numerator_ == 1) {
            switch (denominator_) {
                case 1: return body(ConstantDivisor<1>{});
                case 1000: return body(ConstantDivisor<1000>{});
                case 1000000: return body(ConstantDivisor<1000000>{});
                default: break;
            }
        }
        return body(*this);
    }

private:
    // Floor division by a divisor of at least 1: never leaves 64 bits, never lands on not-a-time
    // for a count other than not-a-time.
    template <int64_t Divisor>
    struct ConstantDivisor {
        std::optional<int64_t> operator()(int64_t count) const noexcept {
            if constexpr (Divisor == 1) {
                return count;
            } else {
                return floorDivide(count, Divisor);
            }
        }
    };

    TimedeltaToMilliseconds(Int128 numerator, int64_t denominator) noexcept
        : numerator_(numerator), denominator_(denominator) {}
    static Int128 greatestCommonDivisor(Int128 a, Int128 b) noexcept {
        while (b != 0) a = std::exchange(b, a % b);
        return a;
    }
    Int128 numerator_;
    int64_t denominator_;
};

// Proleptic Gregorian calendar dates counted in days from 1970-01-01, in 64 or 128 bits.
template <typename Int>
struct CivilDateOf {
    Int year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};
using CivilDate = CivilDateOf<int64_t>;

inline bool isLeapYear(int64_t year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

inline int daysInMonth(int64_t year, int month) noexcept {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days are reckoned in 400-year eras of 146097 days that begin on 1 March, so that the leap day
// ends each era's year; the bound keeps every intermediate value well inside 64 bits. Beyond it
// the same reckoning runs in 128 bits, which hold any day that 64-bit counts of a unit reach.
inline constexpr int64_t kMaxCivilDays = int64_t{1} << 55;

// The date of a day count: |days| <= kMaxCivilDays for int64_t, |days| < 2^120 for Int128.
template <typename Int>
CivilDateOf<Int> civilFromDays(Int days) noexcept {
    const Int shifted = days + 719468;  // days from 0000-03-01
    const Int era = floorDivide(shifted, Int{146097});
    const int64_t dayOfEra = static_cast<int64_t>(shifted - era * 146097);                   // [0, 146096]
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // [0, 365], from 1 March
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                  // [0, 11]
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return CivilDateOf<Int>{yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The day count of a valid date with |year| well below 2^50.
inline int64_t daysFromCivil(int64_t year, int month, int day) noexcept {
    const int64_t marchYear = month <= 2 ? year - 1 : year;
    const int64_t era = floorDivide(marchYear, int64_t{400});
    const int64_t yearOfEra = marchYear - era * 400;                                     // [0, 399]
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;                   // [0, 11]
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;                 // [0, 365]
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;  // [0, 146096]
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace PythonOrvaneDataArray::detail::datetime_math
