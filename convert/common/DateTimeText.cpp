// The ISO 8601 texts of numpy date-times: writing every unit, reading the plain forms.
#include "convert/common/DateTimeText.hpp"

#include <limits>

#include "convert/common/DateTimeArithmetic.hpp"

namespace PythonOrvaneDataArray::detail::datetime_math {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

template <typename Int>
struct UnsignedOf;
template <>
struct UnsignedOf<int64_t> {
    using type = uint64_t;
};
template <>
struct UnsignedOf<Int128> {
    using type = UInt128;
};

// The fraction digits of the units finer than a second; 0 for the others.
int fractionDigits(DateTimeUnit unit) noexcept {
    switch (unit) {
        case DateTimeUnit::Millisecond: return 3;
        case DateTimeUnit::Microsecond: return 6;
        case DateTimeUnit::Nanosecond: return 9;
        case DateTimeUnit::Picosecond: return 12;
        case DateTimeUnit::Femtosecond: return 15;
        case DateTimeUnit::Attosecond: return 18;
        default: return 0;
    }
}

// The text is put together in a fixed buffer and handed to the string in one piece: a million
// texts then cost a million allocations, not one per character. The longest text (a year of 30
// characters, then down to attoseconds) needs 74 units.
class TextBuffer {
public:
    void put(char16_t c) noexcept { units_[size_++] = c; }
    template <typename UInt>
    void putPadded(UInt value, int width) noexcept {
        char16_t digits[40];
        int count = 0;
        do {
            digits[count++] = static_cast<char16_t>(u'0' + static_cast<int>(value % 10));
            value /= 10;
        } while (value != 0);
        for (int i = count; i < width; ++i) put(u'0');
        while (count > 0) put(digits[--count]);
    }
    // As printf's "%04" writes it: the minus sign counts toward the four characters ("-001").
    template <typename Int>
    void putYear(Int year) noexcept {
        using UInt = typename UnsignedOf<Int>::type;
        if (year < 0) {
            put(u'-');
            putPadded(UInt{0} - static_cast<UInt>(year), 3);
        } else {
            putPadded(static_cast<UInt>(year), 4);
        }
    }
    void appendTo(std::u16string& out) const { out.append(units_, size_); }

private:
    char16_t units_[96];
    size_t size_ = 0;
};

// What a value comes to before it is written: a day, the time within it and the fraction.
template <typename Int>
struct Fields {
    Int days = 0;
    int64_t secondOfDay = 0;
    int64_t fraction = 0;
};

// Ticks finer than a second into the day, the second within it and the fraction. The divisor is a
// constant of each instantiation, so that a million 64-bit values divide by multiplication.
template <int64_t TicksPerSecond, typename Int>
void splitTicks(Int t, Fields<Int>& f) noexcept {
    const Int seconds = floorDivide(t, Int{TicksPerSecond});
    f.fraction = static_cast<int64_t>(floorModulo(t, Int{TicksPerSecond}));
    f.days = floorDivide(seconds, Int{kSecondsPerDay});
    f.secondOfDay = static_cast<int64_t>(floorModulo(seconds, Int{kSecondsPerDay}));
}

// Units of whole hours, minutes or seconds: `perDay` of them a day, each `seconds` long.
template <typename Int>
void splitWhole(Int t, int64_t perDay, int64_t seconds, Fields<Int>& f) noexcept {
    f.days = floorDivide(t, Int{perDay});
    f.secondOfDay = static_cast<int64_t>(floorModulo(t, Int{perDay})) * seconds;
}

template <typename Int>
void putDateAndTime(TextBuffer& out, const Fields<Int>& f, DateTimeUnit unit) noexcept {
    const CivilDateOf<Int> date = civilFromDays(f.days);
    out.putYear(date.year);
    out.put(u'-');
    out.putPadded(static_cast<uint64_t>(date.month), 2);
    out.put(u'-');
    out.putPadded(static_cast<uint64_t>(date.day), 2);
    if (unit == DateTimeUnit::Day || unit == DateTimeUnit::Week) return;
    out.put(u'T');
    out.putPadded(static_cast<uint64_t>(f.secondOfDay / 3600), 2);
    if (unit == DateTimeUnit::Hour) return;
    out.put(u':');
    out.putPadded(static_cast<uint64_t>(f.secondOfDay / 60 % 60), 2);
    if (unit == DateTimeUnit::Minute) return;
    out.put(u':');
    out.putPadded(static_cast<uint64_t>(f.secondOfDay % 60), 2);
    if (const int digits = fractionDigits(unit); digits != 0) {
        out.put(u'.');
        out.putPadded(static_cast<uint64_t>(f.fraction), digits);
    }
}

// Writes the text of t units since the epoch; false, with nothing written, when a step leaves
// Int (64 bits; 128 bits hold every step of a 64-bit count times a multiplier below 2^31).
template <typename Int>
bool writeText(Int t, DateTimeUnit unit, TextBuffer& text) noexcept {
    Fields<Int> f;
    switch (unit) {
        case DateTimeUnit::Year: {
            Int year = 0;
            if (__builtin_add_overflow(t, Int{1970}, &year)) return false;
            text.putYear(year);
            return true;
        }
        case DateTimeUnit::Month:
            text.putYear(Int{1970} + floorDivide(t, Int{12}));
            text.put(u'-');
            text.putPadded(static_cast<uint64_t>(floorModulo(t, Int{12}) + 1), 2);
            return true;
        case DateTimeUnit::Week:
            if (__builtin_mul_overflow(t, Int{7}, &f.days)) return false;
            break;
        case DateTimeUnit::Day: f.days = t; break;
        case DateTimeUnit::Hour: splitWhole(t, 24, 3600, f); break;
        case DateTimeUnit::Minute: splitWhole(t, 1440, 60, f); break;
        case DateTimeUnit::Second: splitWhole(t, kSecondsPerDay, 1, f); break;
        case DateTimeUnit::Millisecond: splitTicks<1000>(t, f); break;
        case DateTimeUnit::Microsecond: splitTicks<1000000>(t, f); break;
        case DateTimeUnit::Nanosecond: splitTicks<1000000000>(t, f); break;
        case DateTimeUnit::Picosecond: splitTicks<1000000000000>(t, f); break;
        case DateTimeUnit::Femtosecond: splitTicks<1000000000000000>(t, f); break;
        case DateTimeUnit::Attosecond: splitTicks<1000000000000000000>(t, f); break;
        case DateTimeUnit::Generic: return false;
    }
    if (sizeof(Int) == sizeof(int64_t) && (f.days > kMaxCivilDays || f.days < -kMaxCivilDays)) return false;
    putDateAndTime(text, f, unit);
    return true;
}

}  // namespace

bool appendDatetime64Text(int64_t count, DateTimeUnit unit, int64_t multiplier, std::u16string& out) {
    if (count == kNotATime) {
        out += u"NaT";
        return true;
    }
    if (unit == DateTimeUnit::Generic || multiplier < 1 || multiplier > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    TextBuffer text;
    int64_t t = 0;
    // 64 bits for nearly every value; the few beyond them take the slower 128-bit arithmetic.
    if (__builtin_mul_overflow(count, multiplier, &t) || !writeText(t, unit, text)) {
        writeText(Int128{count} * multiplier, unit, text);
    }
    text.appendTo(out);
    return true;
}

DateTextReading parseDatetime64Nanoseconds(std::u16string_view text, int64_t& nanoseconds) noexcept {
    if (text == u"NaT") {
        nanoseconds = kNotATime;
        return DateTextReading::Nanoseconds;
    }
    size_t at = 0;
    const auto number = [&](size_t width, int& value) {
        if (text.size() - at < width) return false;
        value = 0;
        for (size_t k = 0; k < width; ++k) {
            const char16_t c = text[at + k];
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c - u'0');
        }
        at += width;
        return true;
    };
    const auto literal = [&](char16_t c) {
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    };
    constexpr DateTextReading kOther = DateTextReading::NotPlain;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(4, year) || !literal(u'-') || !number(2, month) || !literal(u'-') || !number(2, day)) return kOther;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return kOther;
    int64_t fraction = 0;
    if (at < text.size()) {
        if (!literal(u'T') && !literal(u' ')) return kOther;
        if (!number(2, hour) || hour > 23) return kOther;
        if (at < text.size() && (!literal(u':') || !number(2, minute) || minute > 59)) return kOther;
        if (at < text.size() && (!literal(u':') || !number(2, second) || second > 59)) return kOther;
        if (at < text.size()) {
            if (!literal(u'.')) return kOther;
            int digits = 0;
            for (; at < text.size() && digits < 9; ++at, ++digits) {
                const char16_t c = text[at];
                if (c < u'0' || c > u'9') return kOther;
                fraction = fraction * 10 + (c - u'0');
            }
            if (digits == 0 || at != text.size()) return kOther;
            for (; digits < 9; ++digits) fraction *= 10;
        }
    }
    // Ten thousand years of nanoseconds take 69 bits.
    const int64_t seconds = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
    const Int128 exact = Int128{seconds} * kNanosecondsPerSecond + fraction;
    if (!fitsSixtyFourBitCount(exact)) return DateTextReading::OutOfRange;
    nanoseconds = static_cast<int64_t>(exact);
    return DateTextReading::Nanoseconds;
}

int64_t yearOfNanoseconds(int64_t nanoseconds) noexcept {
    return civilFromDays(floorDivide(nanoseconds, kSecondsPerDay * kNanosecondsPerSecond)).year;
}

}  // namespace PythonOrvaneDataArray::detail::datetime_math
