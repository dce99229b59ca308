"""Python, pandas and numpy date-times and time spans through py_to_serialized_str, read back as the
"datetime" and "duration" value objects the engine receives."""
import ctypes
import datetime as dt
import fractions
import io
import math
import os
import shutil
import zoneinfo

import pytest

import wirefixture as w
from calls import encode, encode_one, round_trip
from conftest import HAVE_NUMPY, HAVE_PANDAS, needs_numpy, needs_pandas

if HAVE_NUMPY:
    import numpy as np
if HAVE_PANDAS:
    import pandas as pd

BERLIN_FILE = "/usr/share/zoneinfo/Europe/Berlin"
UNSUPPORTED = "^conversion of Python data type '%s' to ORVANE not supported$"
ZONE_TYPE = "^conversion of ORVANE datetime object with time zone with type '%s' to Python not supported$"
OUT_OF_RANGE = "^date or time value out of range for ORVANE$"


def interpreter_error(value):
    """The text of the interpreter's own OverflowError for an int beyond 64 bits."""
    as_long_long = ctypes.pythonapi.PyLong_AsLongLong
    as_long_long.argtypes, as_long_long.restype = [ctypes.py_object], ctypes.c_longlong
    try:
        as_long_long(value)
    except OverflowError as error:
        return str(error)
    raise AssertionError("no overflow")


def key_of(cls):
    return "%s.%s" % (cls.__module__, cls.__name__)


def tz(hours=0, minutes=0, seconds=0, microseconds=0, name=None):
    offset = dt.timedelta(hours=hours, minutes=minutes, seconds=seconds, microseconds=microseconds)
    return dt.timezone(offset) if name is None else dt.timezone(offset, name)


@pytest.fixture
def umlaut_zone(tmp_path):
    """A zone file reachable under a key with a non-ASCII letter, while the test runs."""
    (tmp_path / "Europe").mkdir()
    shutil.copy(BERLIN_FILE, tmp_path / "Europe" / "B\u00fcrlin")
    zoneinfo.reset_tzpath(to=[str(tmp_path)] + list(zoneinfo.TZPATH))
    zoneinfo.ZoneInfo.clear_cache()
    yield zoneinfo.ZoneInfo("Europe/B\u00fcrlin")
    zoneinfo.reset_tzpath()
    zoneinfo.ZoneInfo.clear_cache()


# ---- datetime.datetime and pandas.Timestamp ------------------------------------------------------

COMPONENTS = [
    (dt.datetime(2024, 2, 29, 13, 5, 7, 250000), w.datetime(2024, 2, 29, 13, 5, 7.25, "")),
    (dt.datetime(1, 1, 1), w.datetime(1, 1, 1, 0, 0, 0.0, "")),
    (dt.datetime(9999, 12, 31, 23, 59, 59, 999999), w.datetime(9999, 12, 31, 23, 59, 59.999999, "")),
    # microsecond / 1e6 + second in double precision, in that order
    (dt.datetime(2000, 1, 1, 0, 0, 59, 100000), w.datetime(2000, 1, 1, 0, 0, 0.1 + 59, "")),
]


@pytest.mark.parametrize("value, want", COMPONENTS, ids=["leap_day", "year_1", "year_9999", "rounding"])
def test_a_naive_datetime_becomes_its_components_without_a_zone(value, want):
    assert encode_one(value) == want


ZONES = [
    (lambda: zoneinfo.ZoneInfo("Europe/Berlin"), "Europe/Berlin"),
    (lambda: zoneinfo.ZoneInfo("UTC"), "UTC"),
    (lambda: tz(5, 30), "+05:30:00"),
    (lambda: tz(-8), "-08:00:00"),
    (lambda: tz(minutes=-30), "-00:30:00"),
    (lambda: dt.timezone.utc, "+00:00:00"),
    (lambda: tz(-23, -59, -59), "-23:59:59"),
    (lambda: tz(1, 2, 3, 456789), "+01:02:03"),
    (lambda: tz(microseconds=-1), "-00:00:00"),
    (lambda: tz(-8, name="Pacific"), "-08:00:00"),
]


@pytest.mark.parametrize("zone, text", ZONES, ids=[t for _, t in ZONES[:2]] + [
    "plus_0530", "minus_8", "minus_30_minutes", "utc_fixed", "minus_235959", "sub_second", "minus_1us", "named"])
def test_the_time_zone_is_a_key_or_an_offset_text_on_the_array(zone, text):
    value = dt.datetime(2024, 1, 15, 12, 0, tzinfo=zone())
    assert encode_one(value) == w.datetime(2024, 1, 15, 12, 0, 0.0, text)


def test_a_zone_key_keeps_every_character(umlaut_zone):
    array = encode_one(dt.datetime(2024, 1, 15, tzinfo=umlaut_zone))
    assert array.array_properties == (("TimeZone", w.string("Europe/B\u00fcrlin")),)


class ZoneInfo:
    """Stands in for zoneinfo.ZoneInfo under its key, with any key."""
    __module__ = "zoneinfo"

    def __init__(self, key):
        self.key = key


class AwareDatetime:
    """Stands in for datetime.datetime under its key, with an offset of its own."""
    __module__ = "datetime"

    def __init__(self, tzinfo, offset=dt.timedelta(hours=3)):
        self.tzinfo, self._offset = tzinfo, offset
        self.year, self.month, self.day, self.hour, self.minute, self.second, self.microsecond = 2024, 1, 15, 0, 0, 0, 0

    def utcoffset(self):
        return self._offset


AwareDatetime.__name__ = "datetime"


@pytest.mark.parametrize("month, offset", [(1, "+01:00:00"), (7, "+02:00:00")])
def test_a_zone_read_from_a_file_without_a_key_keeps_the_instant(month, offset):
    with open(BERLIN_FILE, "rb") as source:
        zone = zoneinfo.ZoneInfo.from_file(io.BytesIO(source.read()))
    assert zone.key is None
    # A success also shows that no exception is left pending (the module checks its exit).
    array = encode_one(dt.datetime(2024, month, 15, tzinfo=zone))
    assert array.array_properties == (("TimeZone", w.string(offset)),)


@pytest.mark.parametrize("key", [None, "", 5, "\ud800"], ids=["none", "empty", "not_text", "lone_surrogate"])
def test_any_zone_without_a_usable_key_gives_the_value_s_offset(key):
    array = encode_one(AwareDatetime(ZoneInfo(key)))
    assert array.array_properties == (("TimeZone", w.string("+03:00:00")),)


def test_a_zone_without_a_key_attribute_gives_the_offset_too():
    zone = ZoneInfo("x")
    del zone.key
    assert encode_one(AwareDatetime(zone)).array_properties == (("TimeZone", w.string("+03:00:00")),)


class MyZone(dt.tzinfo):
    def utcoffset(self, _):
        return dt.timedelta(hours=1)


class MyZoneInfo(zoneinfo.ZoneInfo):
    pass


def refused_zones():
    zones = [(MyZone, lambda: MyZone()), (MyZoneInfo, lambda: MyZoneInfo("Europe/Berlin"))]
    try:
        import pytz
    except ImportError:
        return zones
    # pandas 1.5 gives its Timestamps these zones by default.
    return zones + [(type(pytz.UTC), lambda: pytz.UTC), (type(pytz.timezone("Europe/Berlin")),
                                                          lambda: pytz.timezone("Europe/Berlin"))]


@pytest.mark.parametrize("cls, make", refused_zones(), ids=lambda x: getattr(x, "__name__", ""))
def test_other_zone_types_are_refused_by_their_key(cls, make):
    with pytest.raises(TypeError, match=ZONE_TYPE % key_of(cls).replace(".", "\\.")):
        encode(dt.datetime(2024, 1, 15, tzinfo=make()))


class MyDatetime(dt.datetime):
    pass


class MyTimedelta(dt.timedelta):
    pass


@pytest.mark.parametrize("value", [dt.date(2024, 1, 15), dt.time(12, 30), MyDatetime(2024, 1, 15),
                                   MyTimedelta(days=1)], ids=["date", "time", "datetime_subclass", "timedelta_subclass"])
def test_dates_times_and_subclasses_have_no_converter(value):
    with pytest.raises(TypeError, match=UNSUPPORTED % key_of(type(value))):
        encode(value)


class Lookalike:
    """An object of any key whose attributes are what the converters read."""

    def __init__(self, key, **attributes):
        type(self).__module__, type(self).__name__ = key.rsplit(".", 1)
        for name, value in attributes.items():
            setattr(self, name, value)


def lookalike(key, **attributes):
    cls = type("Lookalike", (Lookalike,), {})
    return cls(key, **attributes)


NAIVE = dict(tzinfo=None, year=2024, month=1, day=15, hour=1, minute=2, second=3, microsecond=4)


def test_any_object_under_the_datetime_key_converts_by_its_attributes():
    assert encode_one(lookalike("datetime.datetime", **NAIVE)) == w.datetime(2024, 1, 15, 1, 2, 3.000004, "")
    assert encode_one(lookalike("pandas.Timestamp", **NAIVE)) == w.datetime(2024, 1, 15, 1, 2, 3.000004, "")


def without(name, **changes):
    attributes = dict(NAIVE, **changes)
    attributes.pop(name, None)
    return attributes


@pytest.mark.parametrize("attributes, error, text", [
    (without("day"), IndexError, "unable to retrieve attribute 'day'"),
    (without("microsecond"), IndexError, "unable to retrieve attribute 'microsecond'"),
    (without("tzinfo"), AttributeError, "unable to retrieve attribute 'tzinfo'"),
    (without("", year=2024.5), TypeError, "'float' object cannot be interpreted as an integer"),
    (without("", month="1"), TypeError, "'str' object cannot be interpreted as an integer"),
    (without("", hour=2**63), OverflowError, interpreter_error(2**63)),
    # The zone is read first, so its failure is the one reported.
    (without("year", tzinfo=dt.timezone.utc), AttributeError, "unable to call method 'utcoffset'"),
    (without("year", tzinfo=MyZone()), TypeError, ZONE_TYPE[1:-1] % key_of(MyZone)),
], ids=["no_day", "no_microsecond", "no_tzinfo", "float_year", "text_month", "huge_hour", "no_utcoffset",
        "bad_zone_before_missing_year"])
def test_unreadable_attributes_fail_with_their_texts(attributes, error, text):
    with pytest.raises(error) as raised:
        encode(lookalike("datetime.datetime", **attributes))
    assert str(raised.value) == text


def test_an_attribute_that_raises_keeps_its_own_exception():
    class Failing(Lookalike):
        @property
        def hour(self):
            raise RuntimeError("no hour today")

    with pytest.raises(RuntimeError, match="^no hour today$"):
        encode(Failing("datetime.datetime", **without("hour")))


def test_an_offset_beyond_any_day_is_written_as_it_is():
    value = lookalike("datetime.datetime", **dict(NAIVE, tzinfo=dt.timezone.utc))
    value.utcoffset = lambda: dt.timedelta(days=5, seconds=1)
    assert encode_one(value).array_properties == (("TimeZone", w.string("+120:00:01")),)
    value.utcoffset = lambda: lookalike("datetime.timedelta", days=10**17, seconds=0, microseconds=0)
    with pytest.raises(OverflowError, match=OUT_OF_RANGE):
        encode(value)


@needs_pandas
def test_a_timestamp_keeps_its_microseconds_and_drops_its_nanoseconds():
    value = pd.Timestamp("2024-02-29 13:05:07.250001999")
    assert encode_one(value) == w.datetime(2024, 2, 29, 13, 5, 0.250001 + 7, "")


@needs_pandas
@pytest.mark.parametrize("zone, text", [(dt.timezone.utc, "+00:00:00"), (tz(-5), "-05:00:00"),
                                        (zoneinfo.ZoneInfo("Europe/Berlin"), "Europe/Berlin")])
def test_a_timestamp_with_a_zone_of_the_standard_library(zone, text):
    assert encode_one(pd.Timestamp(2024, 1, 15, tzinfo=zone)) == w.datetime(2024, 1, 15, 0, 0, 0.0, text)


@needs_pandas
def test_pandas_not_a_time_has_no_converter():
    with pytest.raises(TypeError, match=UNSUPPORTED % key_of(type(pd.NaT)).replace(".", "\\.")):
        encode(pd.NaT)


# ---- datetime.timedelta and pandas.Timedelta -----------------------------------------------------

SPANS = [
    (dt.timedelta(days=1, seconds=1, microseconds=1500), 86401001.0),
    (dt.timedelta(microseconds=-1), -1.0),
    (dt.timedelta(microseconds=-1500), -2.0),
    (dt.timedelta(microseconds=999), 0.0),
    (dt.timedelta.max, float(86399999999999999)),
    (dt.timedelta.min, -86399999913600000.0),
]


@pytest.mark.parametrize("value, millis", SPANS, ids=["day_second_and_a_half_ms", "minus_1us", "minus_1500us",
                                                      "under_a_ms", "max", "min"])
def test_a_timedelta_becomes_its_whole_milliseconds(value, millis):
    assert encode_one(value) == w.duration(millis)


@needs_pandas
def test_a_pandas_timedelta_drops_its_nanoseconds():
    assert encode_one(pd.Timedelta("1 days 00:00:01.001500999")) == w.duration(86401001.0)


@needs_pandas
def test_pandas_values_in_seconds_keep_their_components_or_are_refused():
    # pandas 2 and later hold these in seconds; pandas 1.5 cannot make them at all.
    try:
        when = pd.Timestamp(np.datetime64(2**40, "s"))
        span = pd.Timedelta(np.timedelta64(2**62, "s"))
    except ValueError:  # pandas' OutOfBoundsDatetime and OutOfBoundsTimedelta
        pytest.skip("this pandas holds nanoseconds only")
    assert encode_one(when) == w.datetime(36812, 2, 20, 0, 36, 16.0, "")
    with pytest.raises(OverflowError, match=OUT_OF_RANGE):
        encode(span)


@pytest.mark.parametrize("attributes, error, text", [
    (dict(days=10**17, seconds=0, microseconds=0), OverflowError, OUT_OF_RANGE[1:-1]),
    (dict(days=0, seconds=2**62, microseconds=0), OverflowError, OUT_OF_RANGE[1:-1]),
    (dict(days=106751991167, seconds=25975, microseconds=808000), OverflowError, OUT_OF_RANGE[1:-1]),
    (dict(days=-2**63, seconds=0, microseconds=0), OverflowError, OUT_OF_RANGE[1:-1]),
    (dict(days=0, seconds=0), IndexError, "unable to retrieve attribute 'microseconds'"),
    (dict(days=1.0, seconds=0, microseconds=0), TypeError, "'float' object cannot be interpreted as an integer"),
], ids=["days", "seconds", "sum", "most_negative_days", "no_microseconds", "float_days"])
def test_time_spans_beyond_64_bits_or_unreadable_are_refused(attributes, error, text):
    with pytest.raises(error) as raised:
        encode(lookalike("datetime.timedelta", **attributes))
    assert str(raised.value) == text
    assert encode_one(lookalike("datetime.timedelta", days=106751991167, seconds=25975,
                                microseconds=807000)) == w.duration(float(2**63 - 1))


# ---- inside containers, and back -----------------------------------------------------------------

def test_date_times_and_time_spans_inside_containers():
    when, span = dt.datetime(2024, 2, 29, 13, 5, 7, 250000), dt.timedelta(milliseconds=1500)
    want_when, want_span = w.datetime(2024, 2, 29, 13, 5, 7.25, ""), w.duration(1500.0)
    assert encode_one([when, span]) == w.cell([want_when, want_span])
    assert encode_one({"when": when, "span": span}) == w.struct({"when": want_when, "span": want_span})
    assert encode_one((1.5, [{"deep": span}])) == w.cell([w.double(1.5), w.cell([w.struct({"deep": want_span})])])


@pytest.mark.parametrize("value", [
    dt.datetime(2024, 2, 29, 13, 5, 7, 250000),
    dt.datetime(2024, 2, 29, 13, 5, 7, 250000, tzinfo=zoneinfo.ZoneInfo("Europe/Berlin")),
    dt.datetime(2024, 2, 29, 13, 5, 7, tzinfo=tz(5, 30)),
    dt.datetime(2024, 2, 29, 13, 5, 7, tzinfo=tz(minutes=-30)),
    dt.timedelta(days=-3, seconds=5, milliseconds=7),
], ids=["naive", "zone", "offset", "negative_offset", "timedelta"])
def test_parameters_sent_back_as_outputs_come_back_equal(value):
    back = round_trip(value)
    assert back == value and type(back) is type(value)
    if isinstance(value, dt.datetime):
        assert back.utcoffset() == value.utcoffset()
    assert round_trip([value, {"v": value}]) == [value, {"v": value}]


# ---- numpy date-times ----------------------------------------------------------------------------

UNITS = ["Y", "M", "W", "D", "h", "m", "s", "ms", "us", "ns", "ps", "fs", "as"]


def date_strings(array):
    (name, strings), = array.objects[0]
    assert array.class_name == "datetime" and array.dims == (1, 1) and name == "DateString"
    assert array.array_properties == ()
    return strings


NAT = -2**63
TICKS_PER_SECOND = {"ms": 10**3, "us": 10**6, "ns": 10**9, "ps": 10**12, "fs": 10**15, "as": 10**18}
# The calendar repeats every 400 years: 146097 days, which are also whole weeks.
CYCLE_OF_400_YEARS = {"Y": 400, "M": 4800, "W": 20871, "D": 146097, "h": 146097 * 24, "m": 146097 * 1440,
                      "s": 146097 * 86400}


def exact_text(count, unit):
    """numpy's str() of a datetime64 count, also where numpy's own 64-bit arithmetic wraps around
    (numpy before 2.6) or raises OverflowError (2.6): the instant in Python's unbounded integers, moved
    by whole 400-year cycles to where every numpy writes it exactly, with the cycles added back to
    the year; finer units as the text of their second and the fraction digits."""
    if count == NAT:
        return "NaT"
    base, multiplier = np.datetime_data(np.dtype("M8[%s]" % unit))
    t = count * multiplier
    if base in TICKS_PER_SECOND:
        seconds, fraction = divmod(t, TICKS_PER_SECOND[base])
        return "%s.%0*d" % (exact_text(seconds, "s"), len(str(TICKS_PER_SECOND[base])) - 1, fraction)
    cycles, within = divmod(t, CYCLE_OF_400_YEARS[base])
    text = str(np.datetime64(within, base))  # years 1970 to 2369: four digits
    return "%04d%s" % (int(text[:4]) + 400 * cycles, text[4:])


def datetimes_of(counts, unit):
    """A datetime64 array of these counts, made the same way in every numpy (no unit conversion)."""
    return np.array(counts, dtype=np.int64).view("M8[%s]" % unit)


@needs_numpy
@pytest.mark.parametrize("unit", UNITS + ["10s", "25ns", "3M"])
def test_a_datetime64_scalar_of_every_unit_is_its_own_text(unit):
    counts = [1614834367123456789, -1, 2**63 - 1, NAT]
    for count, value in zip(counts, datetimes_of(counts, unit)):
        assert date_strings(encode_one(value)) == w.string(exact_text(count, unit))
    assert str(datetimes_of([-1], unit)[0]) == exact_text(-1, unit)


@needs_numpy
def test_a_generic_datetime64_is_not_a_time_or_numpy_s_refusal():
    assert date_strings(encode_one(np.datetime64("NaT"))) == w.string("NaT")
    value = datetimes_of([5, NAT], "generic")
    with pytest.raises(ValueError) as expected:
        str(value[0])
    for arr in (value, value[0]):
        with pytest.raises(ValueError) as raised:
            encode(arr)
        assert str(raised.value) == str(expected.value)


def column_major_texts(arr):
    return [str(x) for x in np.asarray(arr).flatten(order="F")]


NUMPY_SHAPES = {
    "1d": lambda a: a[:5],
    "0d": lambda a: a[3:4].reshape(()),
    "2x3": lambda a: a[:6].reshape(2, 3),
    "3d": lambda a: a[:24].reshape(2, 3, 4),
    "transposed": lambda a: a[:12].reshape(3, 4).T,
    "strided": lambda a: a[:30].reshape(5, 6)[::2, 1::2],
    "big_endian": lambda a: a[:6].reshape(3, 2).astype(a.dtype.newbyteorder(">")),
    "empty": lambda a: a[:0],
    "empty_2x0": lambda a: a[:0].reshape(2, 0),
    "trailing_ones": lambda a: a[:3].reshape(3, 1, 1),
}


@needs_numpy
@pytest.mark.parametrize("shape", NUMPY_SHAPES.values(), ids=NUMPY_SHAPES.keys())
def test_a_datetime64_array_is_one_object_of_texts_in_column_major_order(shape):
    base = np.array(["2021-03-04T05:06:07.5", "NaT", "1969-12-31T23:59:59.999", "2262-04-11"] * 8, dtype="M8[ms]")
    arr = shape(base)
    strings = date_strings(encode_one(arr))
    assert strings == w.string(column_major_texts(arr), dims=arr.shape)
    assert "NaT" in strings.strings or arr.size < 2


@needs_numpy
@pytest.mark.parametrize("unit", UNITS + ["10s", "25ns", "3M", "2W", "7h", "2147483647Y", "2147483647as"])
def test_every_unit_s_texts_are_numpy_s_own_to_the_extremes(unit):
    rng = np.random.default_rng(sum(map(ord, unit)))
    counts = np.concatenate([rng.integers(-scale, scale, 40) for scale in (10, 10**6, 10**12, 10**17, 2**62)]
                            + [np.array([2**63 - 1, -2**63 + 1, -2**63], dtype=np.int64)])
    arr = counts.view("M8[%s]" % unit)
    want = tuple(exact_text(int(c), unit) for c in counts)
    assert date_strings(encode_one(arr)).strings == want
    # Where no step leaves 64 bits, numpy's own texts are these.
    assert [str(x) for x in arr[:80]] == list(want[:80])


@needs_numpy
def test_a_datetime64_array_sent_back_has_no_components():
    # The engine answers with its own objects; the texts alone are not a date-time it made.
    with pytest.raises(ValueError, match="^unable to find property 'Year' in 'datetime' object$"):
        round_trip(np.datetime64("2021-03-04"))


# ---- numpy time spans ----------------------------------------------------------------------------

def millis_of(array):
    (name, millis), = array.objects[0]
    assert array.class_name == "duration" and array.dims == (1, 1) and name == "millis"
    return millis


def numpy_millis(arr):
    """The milliseconds as numpy counts them, NaN for not-a-time, shaped as the array package
    takes a float64 array."""
    ms = np.asarray(arr).astype("timedelta64[ms]")
    floats = ms.astype("float64")
    floats[np.isnat(ms)] = np.nan
    return w.double(floats, dims=floats.shape)


MILLISECONDS_PER_UNIT = {"Y": 31556952000, "M": 2629746000, "W": 604800000, "D": 86400000, "h": 3600000,
                         "m": 60000, "s": 1000}


@needs_numpy
@pytest.mark.parametrize("unit", UNITS + ["10ns", "3s", "7D", "6us"])
def test_a_timedelta64_of_every_unit_is_numpy_s_milliseconds(unit):
    # Counts whose milliseconds numpy computes well within 64 bits: there astype("timedelta64[ms]")
    # is the same in every numpy version.
    base, multiplier = np.datetime_data(np.dtype("m8[%s]" % unit))
    limit = 2**62 // (MILLISECONDS_PER_UNIT.get(base, 1) * multiplier)
    rng = np.random.default_rng(sum(map(ord, unit)))
    counts = np.concatenate([rng.integers(-min(scale, limit), min(scale, limit), 20)
                             for scale in (10, 10**6, 10**12, 10**17, 2**62)] + [np.array([limit, -limit])])
    counts[::7] = NAT
    arr = counts.view("m8[%s]" % unit)
    assert millis_of(encode_one(arr)) == numpy_millis(arr)
    assert millis_of(encode_one(arr[3])) == numpy_millis(arr[3])


@needs_numpy
@pytest.mark.parametrize("unit, count", [("D", 2**62), ("Y", 2**40), ("M", -2**60), ("3s", 2**62), ("W", -2**62),
                                         ("h", 2**63 - 1), ("2147483647Y", 1), ("2ms", -2**62)],
                         ids=["days", "years", "months", "3s", "weeks", "hours", "big_multiplier", "onto_nat"])
def test_timedelta64_milliseconds_beyond_64_bits_are_refused_in_every_numpy(unit, count):
    # numpy before 2.6 wraps these milliseconds around, 2.6 raises its own OverflowError; the last
    # would land on the count of not-a-time.
    arr = np.array([1, count, 2], dtype=np.int64).view("m8[%s]" % unit)
    for value in (arr, arr[1], arr.reshape(3, 1).astype(arr.dtype.newbyteorder(">"))):
        with pytest.raises(OverflowError, match=OUT_OF_RANGE):
            encode(value)


@needs_numpy
@pytest.mark.parametrize("unit, per_millisecond", [("6us", fractions.Fraction(1000, 6)), ("us", 1000), ("ps", 10**9),
                                                   ("as", 10**15)])
def test_timedelta64_milliseconds_that_fit_are_exact_where_numpy_s_own_arithmetic_overflows(unit, per_millisecond):
    # numpy multiplies 6-microsecond counts by 3 before dividing by 500, and floors a negative count
    # by subtracting the divisor less one first: near 2**63 either step wraps around (before 2.6)
    # or raises (2.6), though the milliseconds fit.
    counts = [2**62, -2**62, 2**63 - 1, -2**63 + 1, NAT]
    arr = np.array(counts, dtype=np.int64).view("m8[%s]" % unit)
    want = [float(math.floor(c / fractions.Fraction(per_millisecond))) for c in counts[:4]]
    assert millis_of(encode_one(arr)) == w.double(want + [math.nan], dims=(5,))


@needs_numpy
@pytest.mark.parametrize("value, millis", [
    (lambda: np.timedelta64(-1500, "us"), -2.0),
    (lambda: np.timedelta64(1500, "us"), 1.0),
    (lambda: np.timedelta64(1, "Y"), 31556952000.0),
    (lambda: np.timedelta64(1, "M"), 2629746000.0),
    (lambda: np.timedelta64("NaT"), math.nan),
    (lambda: np.timedelta64("NaT", "ns"), math.nan),
    (lambda: np.array(5, dtype="m8[s]"), 5000.0),
], ids=["minus_1500us", "1500us", "year", "month", "generic_nat", "nat", "0d"])
def test_timedelta64_scalars_floor_to_milliseconds_and_not_a_time_is_nan(value, millis):
    assert millis_of(encode_one(value())) == w.double(millis)


@needs_numpy
@pytest.mark.parametrize("shape", NUMPY_SHAPES.values(), ids=NUMPY_SHAPES.keys())
def test_timedelta64_arrays_of_every_layout(shape):
    base = np.array([1500, "NaT", -1, 86400000000, -1500, 7] * 6, dtype="m8[us]")
    arr = shape(base)
    assert millis_of(encode_one(arr)) == numpy_millis(arr)


@needs_numpy
def test_numpy_time_spans_come_back_as_milliseconds():
    assert round_trip(np.timedelta64(1500, "ms")) == dt.timedelta(milliseconds=1500)
    back = round_trip(np.array([[1, -2, 3], [4, 5, 6]], dtype="m8[s]"))
    assert back.dtype == np.dtype("timedelta64[ms]")
    assert np.array_equal(back, np.array([[1, -2, 3], [4, 5, 6]], dtype="m8[s]"))
    row = round_trip(np.array([1, "NaT", 3], dtype="m8[s]"))
    assert row.shape == (1, 3) and np.isnat(row[0, 1])


class timedelta64:  # noqa: N801
    """Stands in for numpy.timedelta64 under its key."""
    __module__ = "numpy"


@needs_numpy
def test_a_numpy_lookalike_fails_with_the_texts_of_its_calls():
    with pytest.raises(AttributeError, match="^'timedelta64' object has no attribute 'astype'$"):
        encode(timedelta64())

    class datetime64:  # noqa: N801
        __module__ = "numpy"

        def __str__(self):
            raise RuntimeError("no text")

    with pytest.raises(AttributeError, match="^unable to call method '__str__'$"):
        encode(datetime64())


# ---- no leaks ------------------------------------------------------------------------------------

def test_thousands_of_conversions_leave_nothing_behind(leak_check):
    values = (dt.datetime(2024, 2, 29, 13, 5, 7, 250000, tzinfo=zoneinfo.ZoneInfo("Europe/Berlin")),
              dt.datetime(2024, 2, 29, tzinfo=tz(-5)), dt.timedelta(days=1, microseconds=1500),
              [dt.datetime(2000, 1, 1), {"s": dt.timedelta(1)}])
    failing = [dt.datetime(2024, 1, 1, tzinfo=MyZone()), lookalike("datetime.timedelta", days=10**17, seconds=0,
                                                                   microseconds=0)]
    if HAVE_NUMPY:
        values += (np.array(["2021-03-04", "NaT"] * 50, dtype="M8[D]").reshape(10, 10),
                   np.array([1500, "NaT"] * 50, dtype="m8[us]"), np.datetime64("2021"), np.timedelta64(3, "h"),
                   datetimes_of([2**63 - 1, 5], "10s"), datetimes_of([2**63 - 1], "10s")[0])
        failing += [np.array([1, 2**62], dtype=np.int64).view("m8[D]"), datetimes_of([5], "generic")[0]]

    def cycle():
        encode(*values)
        for value in failing:
            try:
                encode(value)
            except (TypeError, ValueError, OverflowError):
                pass

    leak_check(cycle, probes=values + tuple(failing), rounds=3000)
