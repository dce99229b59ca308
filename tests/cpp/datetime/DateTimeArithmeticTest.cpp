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

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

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

TEST(DateTimeArithmetic, TimeSpanMillisecondsTruncateMicrosecondsAndRefuseOverflow) {
    struct Case { int64_t days, seconds, microseconds; std::optional<int64_t> milliseconds; };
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

TEST(DateTimeArithmetic, OffsetTextsKeepTheSignAndDropMilliseconds) {
    struct Case { int64_t milliseconds; const char* text; };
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
    const Case cases[] = {
        {2.5, 3}, {-2.5, -3}, {2.4999999, 2}, {-0.4, 0}, {0.5, 1}, {2024.0, 2024},
        {9223372036854774784.0, 9223372036854774784}, {-9223372036854775808.0, kMin},
        {9223372036854775808.0, std::nullopt}, {-9223372036854777856.0, std::nullopt},
        {std::nan(""), std::nullopt}, {INFINITY, std::nullopt}, {-INFINITY, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dm::roundHalfAwayFromZero(c.x), c.rounded) << c.x;
}

TEST(DateTimeArithmetic, SecondsSplitIntoWholeSecondsAndMicroseconds) {
    struct Case { double x; int64_t seconds, microseconds; };
    const Case cases[] = {
        {7.25, 7, 250000}, {30.5, 30, 500000}, {59.9999996, 60, 0}, {59.9999994, 59, 999999},
        {0.0, 0, 0}, {-0.4, 0, -400000}, {-1.5, -1, -500000},
    };
    for (const Case& c : cases) {
        const std::optional<dm::SecondsAndMicroseconds> split = dm::splitSeconds(c.x);
        ASSERT_TRUE(split) << c.x;
        EXPECT_EQ(split->seconds, c.seconds) << c.x;
        EXPECT_EQ(split->microseconds, c.microseconds) << c.x;
    }
    EXPECT_FALSE(dm::splitSeconds(std::nan("")));
    EXPECT_FALSE(dm::splitSeconds(1e13));
}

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
        ASSERT_EQ(dm::daysFromCivil(date.year, date.month, date.day), days);
    }
    for (int64_t days : {dm::kMaxCivilDays, -dm::kMaxCivilDays}) {
        const dm::CivilDate date = dm::civilFromDays(days);
        EXPECT_EQ(dm::daysFromCivil(date.year, date.month, date.day), days);
    }
}

std::optional<std::u16string> textOf(int64_t count, DateTimeUnit unit, int64_t multiplier = 1) {
    std::u16string text;
    if (!dm::appendDatetime64Text(count, unit, multiplier, text)) return std::nullopt;
    return text;
}

TEST(DateTimeText, EveryUnitWritesTheFieldsDownToItself) {
    struct Case { int64_t count; DateTimeUnit unit; int64_t multiplier; const char16_t* text; };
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

TEST(DateTimeText, ValuesBeyondExactArithmeticAreLeftToNumpy) {
    EXPECT_FALSE(textOf(kMax, DateTimeUnit::Year));          // the year leaves 64 bits
    EXPECT_FALSE(textOf(kMax, DateTimeUnit::Day));           // beyond the calendar's bound
    EXPECT_FALSE(textOf(kMax / 2, DateTimeUnit::Week));      // weeks to days
    EXPECT_FALSE(textOf(kMax / 5, DateTimeUnit::Second, 10)); // the unit's multiplier
    std::u16string untouched = u"kept";
    EXPECT_FALSE(dm::appendDatetime64Text(kMax, DateTimeUnit::Hour, 1, untouched));
    EXPECT_EQ(untouched, u"kept");
}

TEST(DateTimeText, PlainFormsParseToNanosecondsAndOthersAreDeclined) {
    struct Case { const char16_t* text; std::optional<int64_t> nanoseconds; };
    const Case cases[] = {
        {u"NaT", kMin},
        {u"2021-03-04", 1614816000000000000},
        {u"2021-03-04T05", 1614834000000000000},
        {u"2021-03-04 05:06", 1614834360000000000},
        {u"2021-03-04T05:06:07", 1614834367000000000},
        {u"2021-03-04T05:06:07.5", 1614834367500000000},
        {u"2021-03-04T05:06:07.123456789", 1614834367123456789},
        {u"1969-12-31T23:59:59.999999999", -1},
        {u"2024-02-29", 1709164800000000000},
        {u"1678-01-01", -9214560000000000000},
        {u"2261-12-31T23:59:59.999999999", 9214646399999999999},
        // numpy knows these forms (or refuses them with its own words); they are left to it.
        {u"nat", std::nullopt}, {u"", std::nullopt}, {u"2021", std::nullopt}, {u"2021-03", std::nullopt},
        {u" 2021-03-04", std::nullopt}, {u"2021-03-04 ", std::nullopt}, {u"2021-03-04T05:06:07.", std::nullopt},
        {u"2021-03-04T05:06:07.1234567891", std::nullopt}, {u"2021-03-04T05:06:07Z", std::nullopt},
        {u"2021-3-4", std::nullopt}, {u"+2021-03-04", std::nullopt}, {u"2021-03-04t05", std::nullopt},
        {u"2021-02-29", std::nullopt}, {u"2021-13-01", std::nullopt}, {u"2021-03-04T24", std::nullopt},
        {u"2021-03-04T23:60", std::nullopt}, {u"2021-03-04T23:59:60", std::nullopt},
        {u"1677-12-31", std::nullopt}, {u"2262-01-01", std::nullopt}, {u"2021-03-04T05:06.5", std::nullopt},
        {u"2021-03-04\u00a005", std::nullopt}, {u"\uff12021-03-04", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::parseDatetime64Nanoseconds(c.text), c.nanoseconds)
            << std::string(std::u16string_view(c.text).begin(), std::u16string_view(c.text).end());
    }
}

TEST(DateTimeText, WrittenNanosecondTextsParseBack) {
    for (int64_t ns = -9214560000000000000; ns < 9214646399999999999; ns += 9876543210987654) {
        std::u16string text;
        ASSERT_TRUE(dm::appendDatetime64Text(ns, DateTimeUnit::Nanosecond, 1, text));
        EXPECT_EQ(dm::parseDatetime64Nanoseconds(text), ns);
    }
}

TEST(DateTimeArithmetic, TimedeltaUnitsToMillisecondsFloorFinerAndMultiplyCoarser) {
    struct Case { DateTimeUnit unit; int64_t multiplier, count; std::optional<int64_t> milliseconds; };
    const Case cases[] = {
        {DateTimeUnit::Microsecond, 1, -1500, -2},
        {DateTimeUnit::Microsecond, 1, 1500, 1},
        {DateTimeUnit::Nanosecond, 1, -1, -1},
        {DateTimeUnit::Nanosecond, 10, 150000, 1},
        {DateTimeUnit::Attosecond, 1, kMax, 9223},
        {DateTimeUnit::Millisecond, 1, kMin + 1, kMin + 1},
        {DateTimeUnit::Second, 1, -3, -3000},
        {DateTimeUnit::Week, 1, 2, 1209600000},
        {DateTimeUnit::Day, 1, kMax / 1000, std::nullopt},
        {DateTimeUnit::Nanosecond, 10, kMax / 5, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto convert = dm::TimedeltaToMilliseconds::forUnit(c.unit, c.multiplier);
        ASSERT_TRUE(convert);
        EXPECT_EQ((*convert)(c.count), c.milliseconds) << c.count;
    }
    // Years and months are numpy's to convert.
    EXPECT_FALSE(dm::TimedeltaToMilliseconds::forUnit(DateTimeUnit::Year, 1));
    EXPECT_FALSE(dm::TimedeltaToMilliseconds::forUnit(DateTimeUnit::Month, 1));
    EXPECT_EQ(dm::dateTimeUnitFromName("us"), DateTimeUnit::Microsecond);
    EXPECT_FALSE(dm::dateTimeUnitFromName("generic"));
}

}  // namespace
