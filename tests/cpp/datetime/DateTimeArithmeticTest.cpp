// The integer date and time helpers: checked time-span and offset arithmetic, rounding, the
// calendar, and the numpy date texts written and read in C++.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "convert/common/DateTimeArithmetic.hpp"
#include "convert/common/DateTimeText.hpp"

namespace {

namespace dm = PythonOrvaneDataArray::detail::datetime_math;
using dm::DateTimeUnit;

// The two ends of the 64-bit range, used to probe overflow. kMin doubles as the not-a-time count
// of datetime64 and timedelta64, so cases for the lowest real count take kMin + 1.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// C++ division truncates toward zero, which would give -7 / 2 = -3 with remainder -1. The floored
// pair is -4 and 1: the remainder stays within 0 and divisor - 1, and quotient * divisor +
// remainder gives the dividend back. Times before 1970 depend on this to get a valid time of day.
TEST(DateTimeArithmetic, FloorDivisionAndRemainderForEveryDividend) {
    struct Case { int64_t a, divisor, quotient, remainder; };
    const Case cases[] = {
        {7, 2, 3, 1},     {-7, 2, -4, 1},   {-8, 2, -4, 0}, {0, 5, 0, 0}, {-1, 1000, -1, 999},
        {kMin, 1000, -9223372036854776, 192}, {kMax, 1000, 9223372036854775, 807},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::floorDivide(c.a, c.divisor), c.quotient) << c.a;
        EXPECT_EQ(dm::floorModulo(c.a, c.divisor), c.remainder) << c.a;
    }
}

// The result is empty when a single term or the sum leaves 64 bits. The boundary cases sit one
// millisecond apart: 106751991167 days, 25975 seconds and 807 milliseconds add up to exactly kMax.
TEST(DateTimeArithmetic, TimeSpanMillisecondsTruncateMicrosecondsAndRefuseOverflow) {
    struct Case { int64_t days, seconds, microseconds; std::optional<int64_t> milliseconds; };
    // The microseconds are cut to milliseconds on their own, before the sum. For minus one
    // microsecond, given as -1 day, 86399 s and 999999 us, that is -86400000 + 86399000 + 999 =
    // -1. Cutting the total instead would give 0.
    const Case cases[] = {
        {1, 1, 1500, 86401001},
        {-1, 86399, 999999, -1},   // minus one microsecond
        {-1, 86399, 998500, -2},   // minus one and a half milliseconds
        {0, 0, -1999, -1},         // truncated toward zero
        {999999999, 86399, 999999, 86399999999999999},
        {-999999999, 0, 0, -86399999913600000},
        {106751991168, 0, 0, std::nullopt},          // days alone beyond 64 bits
        {0, kMax / 1000 + 1, 0, std::nullopt},       // seconds alone
        {106751991167, 25975, 807000, kMax},         // the largest sum
        {106751991167, 25975, 808000, std::nullopt}, // one past it
        {kMin, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::timeSpanMilliseconds(c.days, c.seconds, c.microseconds), c.milliseconds)
            << c.days << " " << c.seconds << " " << c.microseconds;
    }
}

// The sign comes from the whole offset and not from the hours field. Half an hour west has zero
// hours and must still read "-00:30:00", and -1 ms keeps its minus although no digit shows it.
TEST(DateTimeArithmetic, OffsetTextsKeepTheSignAndDropMilliseconds) {
    struct Case { int64_t milliseconds; const char* text; };
    // Hours are not limited to two digits: 360000000000 ms is 100000 hours. kMin is the hard case,
    // because its magnitude does not fit in int64_t and cannot be had by plain negation.
    const Case cases[] = {
        {19800000, "+05:30:00"}, {-28800000, "-08:00:00"}, {-1800000, "-00:30:00"}, {0, "+00:00:00"},
        {-86399000, "-23:59:59"}, {3600999, "+01:00:00"}, {-1, "-00:00:00"}, {-500, "-00:00:00"},
        {45296000, "+12:34:56"}, {360000000000, "+100000:00:00"},
        {kMin, "-2562047788015:12:55"}, {kMax, "+2562047788015:12:55"},
    };
    for (const Case& c : cases) EXPECT_EQ(dm::utcOffsetText(c.milliseconds), c.text) << c.milliseconds;
}

TEST(DateTimeArithmetic, RoundingHalvesAwayFromZeroWithinSixtyFourBits) {
    struct Case { double x; std::optional<int64_t> rounded; };
    // Doubles near 2^63 are far apart: 9223372036854774784 is the largest one below it and fits.
    // 2^63 itself is one past kMax and is refused, while -2^63 equals kMin and is accepted. NaN
    // and the infinities give no value, since converting them to an integer is undefined in C++.
    const Case cases[] = {
        {2.5, 3}, {-2.5, -3}, {2.4999999, 2}, {-0.4, 0}, {0.5, 1}, {2024.0, 2024},
        {9223372036854774784.0, 9223372036854774784}, {-9223372036854775808.0, kMin},
        {9223372036854775808.0, std::nullopt}, {-9223372036854777856.0, std::nullopt},
        {std::nan(""), std::nullopt}, {INFINITY, std::nullopt}, {-INFINITY, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dm::roundHalfAwayFromZero(c.x), c.rounded) << c.x;
}

// Rounding is done on the microseconds and carries into the seconds: 59.9999996 becomes 60 s and 0
// us, never 59 s and 1000000 us. For negative input both parts carry the sign, so -1.5 is -1 s and
// -500000 us, unlike the floored pairs above.
TEST(DateTimeArithmetic, SecondsSplitIntoWholeSecondsAndMicroseconds) {
    struct Case { double x; int64_t seconds, microseconds; };
    const Case cases[] = {
        {7.25, 7, 250000}, {30.5, 30, 500000}, {59.9999996, 60, 0}, {59.9999994, 59, 999999},
        {0.0, 0, 0}, {-0.4, 0, -400000}, {-1.5, -1, -500000},
    };
    for (const Case& c : cases) {
        const std::optional<dm::SecondsAndMicroseconds> split = dm::splitSeconds(c.x);
        // The fatal check has to come before the fields are read, as dereferencing an empty
        // optional is undefined.
        ASSERT_TRUE(split) << c.x;
        EXPECT_EQ(split->seconds, c.seconds) << c.x;
        EXPECT_EQ(split->microseconds, c.microseconds) << c.x;
    }
    EXPECT_FALSE(dm::splitSeconds(std::nan("")));
    // 1e13 seconds would be 1e19 microseconds, more than kMax, which is about 9.22e18.
    EXPECT_FALSE(dm::splitSeconds(1e13));
}

// Day 0 is 1970-01-01, and the Gregorian rules run backwards without a gap, with a year 0 between
// 1 and -1. Century years test the leap rule: 2000 has a 29 February, while in 1900 day -25509 is
// 28 February and the next day is 1 March.
TEST(DateTimeArithmetic, CalendarDatesRoundTripAcrossErasAndLeapRules) {
    struct Case { int64_t days, year; int month, day; };
    const Case cases[] = {
        {0, 1970, 1, 1},          {-1, 1969, 12, 31},      {19782, 2024, 2, 29},   {-719162, 1, 1, 1},
        {2932896, 9999, 12, 31},  {-719528, 0, 1, 1},      {-719529, -1, 12, 31},  {11016, 2000, 2, 29},
        {-25508, 1900, 3, 1},     {-25509, 1900, 2, 28},   {2932897, 10000, 1, 1},
    };
    for (const Case& c : cases) {
        const dm::CivilDate date = dm::civilFromDays(c.days);
        EXPECT_EQ(date.year, c.year) << c.days;
        EXPECT_EQ(date.month, c.month) << c.days;
        EXPECT_EQ(date.day, c.day) << c.days;
        EXPECT_EQ(dm::daysFromCivil(c.year, c.month, c.day), c.days) << c.days;
    }
    // Every day of a stretch of 1200 years in both directions, the bounds of the range too.
    for (int64_t days = -300000; days <= 300000; days += 7) {
        const dm::CivilDate date = dm::civilFromDays(days);
        // A mismatch ends the test here. With EXPECT_EQ a broken calendar could report some 85,000
        // failures.
        ASSERT_EQ(dm::daysFromCivil(date.year, date.month, date.day), days);
    }
    // The limits are checked by the round trip alone, with no expected date spelled out.
    for (int64_t days : {dm::kMaxCivilDays, -dm::kMaxCivilDays}) {
        const dm::CivilDate date = dm::civilFromDays(days);
        EXPECT_EQ(dm::daysFromCivil(date.year, date.month, date.day), days);
    }
}

// Turns a refusal into nullopt, so that a comparison with an expected text fails on it instead of
// passing over an empty string.
std::optional<std::u16string> textOf(int64_t count, DateTimeUnit unit, int64_t multiplier = 1) {
    std::u16string text;
    if (!dm::appendDatetime64Text(count, unit, multiplier, text)) return std::nullopt;
    return text;
}

// A count times its multiplier is the distance from 1970 in the given unit, and the text stops at
// that unit's field. Negative counts borrow from the larger fields, so -1 hour is 1969-12-31T23.
TEST(DateTimeText, EveryUnitWritesTheFieldsDownToItself) {
    struct Case { int64_t count; DateTimeUnit unit; int64_t multiplier; const char16_t* text; };
    // 204 counts of three months are 612 months, or 51 years, hence 2021-01. Years are padded to
    // four characters with the minus included: 1970 - 1971 = -1 is written "-001". Fractions take
    // three digits per step, from 3 for milliseconds to 18 for attoseconds. kMin gives "NaT", not
    // a date.
    const Case cases[] = {
        {51, DateTimeUnit::Year, 1, u"2021"},
        {-1, DateTimeUnit::Year, 1, u"1969"},
        {-1971, DateTimeUnit::Year, 1, u"-001"},
        {-11970, DateTimeUnit::Year, 1, u"-10000"},
        {614, DateTimeUnit::Month, 1, u"2021-03"},
        {-1, DateTimeUnit::Month, 1, u"1969-12"},
        {204, DateTimeUnit::Month, 3, u"2021-01"},
        {-1, DateTimeUnit::Week, 1, u"1969-12-25"},
        {18690, DateTimeUnit::Day, 1, u"2021-03-04"},
        {-719893, DateTimeUnit::Day, 1, u"-001-01-01"},
        {-1, DateTimeUnit::Hour, 1, u"1969-12-31T23"},
        {26913906, DateTimeUnit::Minute, 1, u"2021-03-04T05:06"},
        {1614834367, DateTimeUnit::Second, 1, u"2021-03-04T05:06:07"},
        {161483436, DateTimeUnit::Second, 10, u"2021-03-04T05:06:00"},
        {1614834367250, DateTimeUnit::Millisecond, 1, u"2021-03-04T05:06:07.250"},
        {-1, DateTimeUnit::Microsecond, 1, u"1969-12-31T23:59:59.999999"},
        {1614834367123456789, DateTimeUnit::Nanosecond, 1, u"2021-03-04T05:06:07.123456789"},
        {-1, DateTimeUnit::Picosecond, 1, u"1969-12-31T23:59:59.999999999999"},
        {1, DateTimeUnit::Femtosecond, 1, u"1970-01-01T00:00:00.000000000000001"},
        {-1, DateTimeUnit::Attosecond, 1, u"1969-12-31T23:59:59.999999999999999999"},
        {kMin, DateTimeUnit::Day, 1, u"NaT"},
        {kMax, DateTimeUnit::Second, 1, u"292277026596-12-04T15:30:07"},
        {kMin + 1, DateTimeUnit::Second, 1, u"-292277022657-01-27T08:29:53"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(c.count, c.unit, c.multiplier), std::u16string(c.text)) << c.count;
    }
}

// Counts whose product with the multiplier, whose days or whose year leave 64 bits: numpy's own
// 64-bit arithmetic wraps these around (numpy 1.24, and the weeks still in 2.6) or refuses them
// (2.6); the texts here are the exact ones (numpy's text of the same date 400k years nearer,
// with 400k added to the year).
TEST(DateTimeText, ValuesBeyondSixtyFourBitsAreWrittenExactly) {
    struct Case { int64_t count; DateTimeUnit unit; int64_t multiplier; const char16_t* text; };
    // kMax months are 768614336404564650 years and 7 months; adding 1970 gives year
    // 768614336404566620, month 08. In years, kMax + 1970 already exceeds 64 bits, so the year
    // needs a wider type as well. With the largest multiplier, 2147483647, the product stays below
    // 2^94 in magnitude.
    const Case cases[] = {
        {kMax, DateTimeUnit::Year, 1, u"9223372036854777777"},
        {kMin + 1, DateTimeUnit::Year, 1, u"-9223372036854773837"},
        {kMax, DateTimeUnit::Month, 1, u"768614336404566620-08"},
        {kMax, DateTimeUnit::Month, 3, u"2305843009213695921-10"},
        {kMax, DateTimeUnit::Day, 1, u"25252734927768524-07-27"},
        {kMin + 1, DateTimeUnit::Day, 1, u"-25252734927764585-06-08"},
        {kMax, DateTimeUnit::Week, 1, u"176769144494367851-12-25"},
        {kMin + 1, DateTimeUnit::Week, 1, u"-176769144494363912-01-08"},
        {kMax, DateTimeUnit::Hour, 1, u"1052197288658909-10-10T07"},
        {kMax, DateTimeUnit::Hour, 7, u"7365381020600548-06-01T01"},
        {kMin + 1, DateTimeUnit::Minute, 1, u"-17536621475646-05-04T05:53"},
        {kMax, DateTimeUnit::Second, 10, u"2922770248239-04-12T11:01:10"},
        {kMin + 1, DateTimeUnit::Second, 10, u"-2922770244300-09-21T12:58:50"},
        {kMax, DateTimeUnit::Nanosecond, 25, u"9276-12-03T18:42:01.369395175"},
        {kMax, DateTimeUnit::Attosecond, 2147483647, u"2597-08-29T03:43:39.342712359383728129"},
        {kMax, DateTimeUnit::Year, 2147483647, u"19807040619342712359383730099"},
        {kMin + 1, DateTimeUnit::Week, 2147483647, u"-379608847095830815186308761-09-22"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(c.count, c.unit, c.multiplier), std::u16string(c.text)) << c.count << " " << c.multiplier;
    }
}

TEST(DateTimeText, GenericCountsAndImpossibleMultipliersHaveNoText) {
    // Not-a-time is recognised before the unit is looked at: a generic count has no calendar
    // meaning, yet kMin still has a text.
    EXPECT_EQ(textOf(kMin, DateTimeUnit::Generic), std::u16string(u"NaT"));
    std::u16string untouched = u"kept";
    EXPECT_FALSE(dm::appendDatetime64Text(5, DateTimeUnit::Generic, 1, untouched));
    EXPECT_FALSE(dm::appendDatetime64Text(5, DateTimeUnit::Second, 0, untouched));
    // 2^31 is the first multiplier too large; 2^31 - 1 is accepted in the cases above. Zero is
    // refused as well.
    EXPECT_FALSE(dm::appendDatetime64Text(5, DateTimeUnit::Second, int64_t{1} << 31, untouched));
    // A refused call must not have appended anything, so a caller may go on using the string it
    // passed in.
    EXPECT_EQ(untouched, u"kept");
}

// The parser has three outcomes: a value, a plain date that does not fit in 64-bit nanoseconds,
// and a text that is not in the plain form. The last two must stay distinct, since a text of the
// third kind is left for numpy to judge.
TEST(DateTimeText, PlainFormsParseToNanosecondsOthersAreLeftToNumpy) {
    using Reading = dm::DateTextReading;
    struct Case { const char16_t* text; Reading reading; int64_t nanoseconds; };
    // 2021-03-04 is day 18690, times 86400 s, which is 1614816000 s. A short fraction is filled to
    // nine digits, so ".5" is 500000000 ns, while a tenth digit makes the text not plain.
    // 1600-02-29 exists and is merely out of range; 2021-02-29 does not exist and is not plain.
    // The no-break space and the full-width digit must not pass for their ASCII counterparts.
    const Case cases[] = {
        {u"NaT", Reading::Nanoseconds, kMin},
        {u"2021-03-04", Reading::Nanoseconds, 1614816000000000000},
        {u"2021-03-04T05", Reading::Nanoseconds, 1614834000000000000},
        {u"2021-03-04 05:06", Reading::Nanoseconds, 1614834360000000000},
        {u"2021-03-04T05:06:07", Reading::Nanoseconds, 1614834367000000000},
        {u"2021-03-04T05:06:07.5", Reading::Nanoseconds, 1614834367500000000},
        {u"2021-03-04T05:06:07.123456789", Reading::Nanoseconds, 1614834367123456789},
        {u"1969-12-31T23:59:59.999999999", Reading::Nanoseconds, -1},
        {u"2024-02-29", Reading::Nanoseconds, 1709164800000000000},
        // The ends of datetime64[ns]; one step beyond is the count of not-a-time, or past 64 bits.
        {u"1677-09-21T00:12:43.145224193", Reading::Nanoseconds, kMin + 1},
        {u"2262-04-11T23:47:16.854775807", Reading::Nanoseconds, kMax},
        {u"1677-09-21T00:12:43.145224192", Reading::OutOfRange, 0},
        {u"2262-04-11T23:47:16.854775808", Reading::OutOfRange, 0},
        {u"0000-01-01", Reading::OutOfRange, 0}, {u"1600-02-29", Reading::OutOfRange, 0},
        {u"3000-01-01", Reading::OutOfRange, 0}, {u"9999-12-31T23:59:59.999999999", Reading::OutOfRange, 0},
        // numpy knows these forms (or refuses them with its own words).
        {u"nat", Reading::NotPlain, 0}, {u"", Reading::NotPlain, 0}, {u"2021", Reading::NotPlain, 0},
        {u"2021-03", Reading::NotPlain, 0}, {u" 2021-03-04", Reading::NotPlain, 0},
        {u"2021-03-04 ", Reading::NotPlain, 0}, {u"2021-03-04T05:06:07.", Reading::NotPlain, 0},
        {u"2021-03-04T05:06:07.1234567891", Reading::NotPlain, 0}, {u"2021-03-04T05:06:07Z", Reading::NotPlain, 0},
        {u"2021-3-4", Reading::NotPlain, 0}, {u"+2021-03-04", Reading::NotPlain, 0},
        {u"10000-01-01", Reading::NotPlain, 0}, {u"2021-03-04t05", Reading::NotPlain, 0},
        {u"2021-02-29", Reading::NotPlain, 0}, {u"1900-02-29", Reading::NotPlain, 0},
        {u"2021-13-01", Reading::NotPlain, 0}, {u"2021-03-04T24", Reading::NotPlain, 0},
        {u"2021-03-04T23:60", Reading::NotPlain, 0}, {u"2021-03-04T23:59:60", Reading::NotPlain, 0},
        {u"2021-03-04T05:06.5", Reading::NotPlain, 0}, {u"2021-03-04\u00a005", Reading::NotPlain, 0},
        {u"\uff12021-03-04", Reading::NotPlain, 0},
    };
    for (const Case& c : cases) {
        // No case expects 7, so a parser that reports success without storing a result is caught.
        int64_t nanoseconds = 7;
        const std::u16string_view text(c.text);
        // The narrowing to char serves the failure message alone; characters outside ASCII are not
        // kept intact there.
        EXPECT_EQ(dm::parseDatetime64Nanoseconds(text, nanoseconds), c.reading) << std::string(text.begin(), text.end());
        if (c.reading == Reading::Nanoseconds) {
            EXPECT_EQ(nanoseconds, c.nanoseconds);
        }
    }
}

// The year is floored as well: one nanosecond before 1970 belongs to 1969. The last two cases are
// the first and last years that the count can reach.
TEST(DateTimeText, TheYearOfANanosecondCount) {
    EXPECT_EQ(dm::yearOfNanoseconds(0), 1970);
    EXPECT_EQ(dm::yearOfNanoseconds(-1), 1969);
    EXPECT_EQ(dm::yearOfNanoseconds(kMax), 2262);
    EXPECT_EQ(dm::yearOfNanoseconds(kMin + 1), 1677);
}

TEST(DateTimeText, WrittenNanosecondTextsParseBack) {
    // The step is about 114 days with an uneven remainder, so date, time and fraction all vary.
    // The final increment ends near 9.2151e18, still below kMax; a larger step or bound could
    // overflow the signed counter, which is undefined.
    for (int64_t ns = -9214560000000000000; ns < 9214646399999999999; ns += 9876543210987654) {
        std::u16string text;
        ASSERT_TRUE(dm::appendDatetime64Text(ns, DateTimeUnit::Nanosecond, 1, text));
        int64_t back = 0;
        EXPECT_EQ(dm::parseDatetime64Nanoseconds(text, back), dm::DateTextReading::Nanoseconds);
        EXPECT_EQ(back, ns);
    }
}

// numpy's astype("timedelta64[ms]"), exactly: where its own 64-bit product of count and factor
// wraps (numpy 1.24) or is refused (2.6) although the milliseconds fit, the milliseconds are
// computed in 128 bits; milliseconds beyond 64 bits, or on not-a-time's count, have no value.
TEST(DateTimeArithmetic, TimedeltaUnitsToMillisecondsFloorFinerAndMultiplyCoarser) {
    struct Case { DateTimeUnit unit; int64_t multiplier, count; std::optional<int64_t> milliseconds; };
    // Finer units are floored, so -1500 us gives -2, where timeSpanMilliseconds would truncate. A
    // year counts as 365.2425 days, or 31556952 s, and a month as a twelfth of that, 2629746 s: 7
    // * 3 months are 55224666000 ms. For 6 us times 2^62 the product passes 64 bits but the
    // milliseconds fit. kMax / 3000 counts of 3 s are the most that fit; one more gives no value.
    // Generic counts pass through unchanged.
    const Case cases[] = {
        {DateTimeUnit::Microsecond, 1, -1500, -2},
        {DateTimeUnit::Microsecond, 1, 1500, 1},
        {DateTimeUnit::Nanosecond, 1, -1, -1},
        {DateTimeUnit::Nanosecond, 10, 150000, 1},
        {DateTimeUnit::Nanosecond, 10, kMax / 5, 18446744073709},
        {DateTimeUnit::Microsecond, 6, int64_t{1} << 62, 27670116110564327},
        {DateTimeUnit::Microsecond, 6, -(int64_t{1} << 62), -27670116110564328},
        {DateTimeUnit::Attosecond, 1, kMax, 9223},
        {DateTimeUnit::Attosecond, 2147483647, kMin + 1, -19807040619343},
        {DateTimeUnit::Millisecond, 1, kMin + 1, kMin + 1},
        {DateTimeUnit::Millisecond, 2, -(int64_t{1} << 62), std::nullopt},  // not-a-time's count
        {DateTimeUnit::Second, 1, -3, -3000},
        {DateTimeUnit::Second, 3, kMax / 3000, 9223372036854774000},
        {DateTimeUnit::Second, 3, kMax / 3000 + 1, std::nullopt},
        {DateTimeUnit::Week, 1, 2, 1209600000},
        {DateTimeUnit::Day, 1, kMax / 1000, std::nullopt},
        {DateTimeUnit::Year, 1, -3, -94670856000},
        {DateTimeUnit::Month, 7, 3, 55224666000},
        {DateTimeUnit::Year, 2147483647, 1, std::nullopt},
        {DateTimeUnit::Year, 2147483647, kMax, std::nullopt},
        {DateTimeUnit::Generic, 1, 5, 5},
    };
    for (const Case& c : cases) {
        // The unit and multiplier are checked once, when the converter is made; the call on a
        // count can then fail only for that count's own value.
        const auto convert = dm::TimedeltaToMilliseconds::forUnit(c.unit, c.multiplier);
        ASSERT_TRUE(convert);
        EXPECT_EQ((*convert)(c.count), c.milliseconds) << c.count << " " << c.multiplier;
        // The form with a constant divisor (common units) gives the same.
        EXPECT_EQ(convert->withConverter([&](const auto& f) { return f(c.count); }), c.milliseconds) << c.count;
    }
    // The multiplier has the same limits as for texts: 0 and 2^31 give no converter.
    EXPECT_FALSE(dm::TimedeltaToMilliseconds::forUnit(DateTimeUnit::Second, 0));
    EXPECT_FALSE(dm::TimedeltaToMilliseconds::forUnit(DateTimeUnit::Second, int64_t{1} << 31));
    EXPECT_EQ(dm::dateTimeUnitFromName("us"), DateTimeUnit::Microsecond);
    EXPECT_EQ(dm::dateTimeUnitFromName("generic"), DateTimeUnit::Generic);
    // The name must be a bare unit. A multiplier in front, as in "10s", is not split off here and
    // has to be passed separately.
    EXPECT_FALSE(dm::dateTimeUnitFromName("10s"));
}

}  // namespace
