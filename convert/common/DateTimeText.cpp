// The ISO 8601 texts of numpy date-times: writing every unit, reading the plain forms.
#include "convert/common/DateTimeText.hpp"

#include "convert/common/DateTimeArithmetic.hpp"

namespace PythonOrvaneDataArray::detail::datetime_math {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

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
// texts then cost a million allocations, not one per character. The longest text (a year of 20
// characters, then down to attoseconds) needs 56 units.
class TextBuffer {
public:
    void put(char16_t c) noexcept { units_[size_++] = c; }
    void putPadded(uint64_t value, int width) noexcept {
        char16_t digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = count; i < width; ++i) put(u'0');
        while (count > 0) put(digits[--count]);
    }
    // As printf's "%04" writes it: the minus sign counts toward the four characters ("-001").
    void putYear(int64_t year) noexcept {
        if (year < 0) {
            put(u'-');
            putPadded(0 - static_cast<uint64_t>(year), 3);
        } else {
            putPadded(static_cast<uint64_t>(year), 4);
        }
    }
    void appendTo(std::u16string& out) const { out.append(units_, size_); }

private:
    char16_t units_[64];
    size_t size_ = 0;
};

// What a value comes to before it is written: a day, the time within it and the fields to show.
struct Fields {
    int64_t days = 0;
    int64_t secondOfDay = 0;
    int64_t fraction = 0;
    DateTimeUnit unit = DateTimeUnit::Day;
};

// Ticks finer than a second into the day, the second within it and the fraction. The divisor is a
// constant of each instantiation, so that a million values divide by multiplication.
template <int64_t TicksPerSecond>
void splitTicks(int64_t t, Fields& f) noexcept {
    const int64_t seconds = floorDivide(t, TicksPerSecond);
    f.fraction = floorModulo(t, TicksPerSecond);
    f.days = floorDivide(seconds, kSecondsPerDay);
    f.secondOfDay = floorModulo(seconds, kSecondsPerDay);
}

void putDateAndTime(TextBuffer& out, const Fields& f) {
    const CivilDate date = civilFromDays(f.days);
    out.putYear(date.year);
    out.put(u'-');
    out.putPadded(static_cast<uint64_t>(date.month), 2);
    out.put(u'-');
    out.putPadded(static_cast<uint64_t>(date.day), 2);
    if (f.unit == DateTimeUnit::Day || f.unit == DateTimeUnit::Week) return;
    out.put(u'T');
    out.putPadded(static_cast<uint64_t>(f.secondOfDay / 3600), 2);
    if (f.unit == DateTimeUnit::Hour) return;
    out.put(u':');
    out.putPadded(static_cast<uint64_t>(f.secondOfDay / 60 % 60), 2);
    if (f.unit == DateTimeUnit::Minute) return;
    out.put(u':');
    out.putPadded(static_cast<uint64_t>(f.secondOfDay % 60), 2);
    if (const int digits = fractionDigits(f.unit); digits != 0) {
        out.put(u'.');
        out.putPadded(static_cast<uint64_t>(f.fraction), digits);
    }
}

}  // namespace

bool appendDatetime64Text(int64_t count, DateTimeUnit unit, int64_t multiplier, std::u16string& out) {
    if (count == kNotATime) {
        out += u"NaT";
        return true;
    }
    const std::optional<int64_t> product = checkedMultiply(count, multiplier);
    if (!product) return false;
    const int64_t t = *product;
    TextBuffer text;
    Fields f;
    f.unit = unit;
    switch (unit) {
        case DateTimeUnit::Year: {
            const std::optional<int64_t> year = checkedAdd(t, 1970);
            if (!year) return false;
            text.putYear(*year);
            text.appendTo(out);
            return true;
        }
        case DateTimeUnit::Month:
            text.putYear(1970 + floorDivide(t, 12));
            text.put(u'-');
            text.putPadded(static_cast<uint64_t>(floorModulo(t, 12) + 1), 2);
            text.appendTo(out);
            return true;
        case DateTimeUnit::Week: {
            const std::optional<int64_t> days = checkedMultiply(t, 7);
            if (!days) return false;
            f.days = *days;
            break;
        }
        case DateTimeUnit::Day: f.days = t; break;
        case DateTimeUnit::Hour:
            f.days = floorDivide(t, 24);
            f.secondOfDay = floorModulo(t, 24) * 3600;
            break;
        case DateTimeUnit::Minute:
            f.days = floorDivide(t, 1440);
            f.secondOfDay = floorModulo(t, 1440) * 60;
            break;
        case DateTimeUnit::Second:
            f.days = floorDivide(t, kSecondsPerDay);
            f.secondOfDay = floorModulo(t, kSecondsPerDay);
            break;
        case DateTimeUnit::Millisecond: splitTicks<1000>(t, f); break;
        case DateTimeUnit::Microsecond: splitTicks<1000000>(t, f); break;
        case DateTimeUnit::Nanosecond: splitTicks<1000000000>(t, f); break;
        case DateTimeUnit::Picosecond: splitTicks<1000000000000>(t, f); break;
        case DateTimeUnit::Femtosecond: splitTicks<1000000000000000>(t, f); break;
        case DateTimeUnit::Attosecond: splitTicks<1000000000000000000>(t, f); break;
    }
    if (f.days > kMaxCivilDays || f.days < -kMaxCivilDays) return false;
    putDateAndTime(text, f);
    text.appendTo(out);
    return true;
}

std::optional<int64_t> parseDatetime64Nanoseconds(std::u16string_view text) noexcept {
    if (text == u"NaT") return kNotATime;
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
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(4, year) || !literal(u'-') || !number(2, month) || !literal(u'-') || !number(2, day)) return std::nullopt;
    if (year < 1678 || year > 2261 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    int64_t fraction = 0;
    if (at < text.size()) {
        if (!literal(u'T') && !literal(u' ')) return std::nullopt;
        if (!number(2, hour) || hour > 23) return std::nullopt;
        if (at < text.size() && (!literal(u':') || !number(2, minute) || minute > 59)) return std::nullopt;
        if (at < text.size() && (!literal(u':') || !number(2, second) || second > 59)) return std::nullopt;
        if (at < text.size()) {
            if (!literal(u'.')) return std::nullopt;
            int digits = 0;
            for (; at < text.size() && digits < 9; ++at, ++digits) {
                const char16_t c = text[at];
                if (c < u'0' || c > u'9') return std::nullopt;
                fraction = fraction * 10 + (c - u'0');
            }
            if (digits == 0 || at != text.size()) return std::nullopt;
            for (; digits < 9; ++digits) fraction *= 10;
        }
    }
    const int64_t seconds = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
    return seconds * 1000000000 + fraction;
}

}  // namespace PythonOrvaneDataArray::detail::datetime_math
