"""Engine-made "datetime" and "duration" value objects through serialized_str_to_py: datetime.datetime
with its tzinfo, datetime.timedelta, and numpy "datetime64[ns]" and "timedelta64[ms]" arrays."""
import datetime as dt
import math
import os
import subprocess
import sys
import textwrap
import zoneinfo

import pytest

import orvane
import tandrel
import wirefixture as w
from calls import decode, decode_field, decode_one, encode_one
from conftest import HAVE_NUMPY, needs_numpy

if HAVE_NUMPY:
    import numpy as np

BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")


def offset(hours=0, minutes=0, seconds=0):
    return dt.timezone(dt.timedelta(hours=hours, minutes=minutes, seconds=seconds))


def components(time_zone=None, **changes):
    fields = dict(year=2024, month=2, day=29, hour=13, minute=5, second=7.25)
    fields.update(changes)
    return w.datetime(fields["year"], fields["month"], fields["day"], fields["hour"], fields["minute"],
                      fields["second"], time_zone, kind=fields.get("kind", "int64"))


def zone_of(tzinfo):
    """A zone by its type and what names it (zoneinfo's cache may hold more than one instance)."""
    if isinstance(tzinfo, zoneinfo.ZoneInfo):
        return ("ZoneInfo", tzinfo.key)
    return (type(tzinfo).__name__, tzinfo.utcoffset(None) if tzinfo is not None else None)


def exactly(value):
    """A value compared with its type and zone, not only as an instant."""
    return (type(value), value, zone_of(value.tzinfo) if isinstance(value, dt.datetime) else None)


# ---- one date-time -------------------------------------------------------------------------------

@pytest.mark.parametrize("array, want", [
    (components(), dt.datetime(2024, 2, 29, 13, 5, 7, 250000)),
    (components(kind="double", month=2.5, day=28.5, hour=12.49), dt.datetime(2024, 3, 29, 12, 5, 7, 250000)),
    (components(kind="double", year=-0.4 + 2024, minute=-0.5 + 6), dt.datetime(2024, 2, 29, 13, 6, 7, 250000)),
    (components(second=None), dt.datetime(2024, 2, 29, 13, 5)),
    (components(second=30.5), dt.datetime(2024, 2, 29, 13, 5, 30, 500000)),
    (components(second=0.0000015), dt.datetime(2024, 2, 29, 13, 5, 0, 2)),
    (components(second=59.9999994), dt.datetime(2024, 2, 29, 13, 5, 59, 999999)),
    (components(year=1, month=1, day=1, hour=0, minute=0, second=0.0), dt.datetime(1, 1, 1)),
], ids=["int64", "double_halves_away_from_zero", "double_near_integers", "no_second", "half_second",
        "microsecond_rounding", "just_under_a_minute", "year_1"])
def test_one_date_time_is_a_datetime_of_its_components(array, want):
    assert exactly(decode_one(array)) == exactly(want)


def test_a_second_rounding_up_to_sixty_carries_into_the_next_year():
    array = components("Europe/Berlin", year=2023, month=12, day=31, hour=23, minute=59, second=59.9999996)
    assert exactly(decode_one(array)) == exactly(dt.datetime(2024, 1, 1, tzinfo=BERLIN))


@pytest.mark.parametrize("second", [60.0, 60.4, 61.0])
def test_a_stored_second_of_sixty_or_more_is_datetime_s_to_refuse(second):
    with pytest.raises(ValueError, match="^second must be in 0..59$"):
        decode_one(components(second=second))


ZONES = [
    (None, None),
    (w.string(""), None),
    (w.char(""), None),
    (w.string("Europe/Berlin"), BERLIN),
    (w.char("Europe/Berlin"), BERLIN),
    (w.string("UTC"), zoneinfo.ZoneInfo("UTC")),
    (w.string("+05:30"), offset(5, 30)),
    (w.char("-0530"), offset(-5, -30)),
    (w.string("-00:30"), offset(minutes=-30)),
    (w.string("7"), offset(7)),
    (w.string("12:34:56"), offset(12, 34, 56)),
    (w.string("+5:3:9"), offset(5, 3, 9)),
    (w.string("12:345"), offset(12, 34, 5)),
    (w.string("0530"), offset(5, 30)),
    (w.string("123"), offset(12, 3)),
    (w.string("-23:59:59"), offset(-23, -59, -59)),
    (w.string("+05:30\u00e9"), offset(5, 30)),
    (w.string("\u00e9"), None),
]


@pytest.mark.parametrize("zone, tzinfo", ZONES, ids=[
    "absent", "empty_string", "empty_char", "name", "name_as_char", "utc_by_name", "plus_0530", "minus_0530",
    "minus_0030", "hours_only", "hms", "one_digit_groups", "12_345", "0530", "123", "minus_235959",
    "offset_with_a_non_ascii_letter", "only_non_ascii"])
def test_the_time_zone_gives_the_tzinfo(zone, tzinfo):
    value = decode_one(w.value_object("datetime", dict(components().objects[0]),
                                      array_props=None if zone is None else {"TimeZone": zone}))
    assert zone_of(value.tzinfo) == zone_of(tzinfo)
    assert value.replace(tzinfo=None) == dt.datetime(2024, 2, 29, 13, 5, 7, 250000)


def test_utc_is_the_zone_of_the_time_zone_database_not_the_fixed_offset():
    assert type(decode_one(components("UTC")).tzinfo) is zoneinfo.ZoneInfo


@pytest.fixture
def umlaut_zone(tmp_path):
    """A zone file reachable under a key with a non-ASCII letter, while the test runs."""
    (tmp_path / "Europe").mkdir()
    (tmp_path / "Europe" / "B\u00fcrlin").write_bytes(open("/usr/share/zoneinfo/Europe/Berlin", "rb").read())
    zoneinfo.reset_tzpath(to=[str(tmp_path)] + list(zoneinfo.TZPATH))
    zoneinfo.ZoneInfo.clear_cache()
    yield "Europe/B\u00fcrlin"
    zoneinfo.reset_tzpath()
    zoneinfo.ZoneInfo.clear_cache()


def test_a_zone_name_goes_to_zoneinfo_with_every_character(umlaut_zone):
    assert decode_one(components(umlaut_zone)).tzinfo.key == umlaut_zone
    assert decode_one(encode_one(dt.datetime(2024, 1, 1, tzinfo=zoneinfo.ZoneInfo(umlaut_zone)))).tzinfo.key \
        == umlaut_zone


TIME_ZONE = "^conversion of ORVANE datetime object with time zone '%s' to Python not supported$"


@pytest.mark.parametrize("zone, error, text", [
    (w.string([None]), ValueError, TIME_ZONE % "<missing>"),
    (w.string("UTCLeapSeconds"), ValueError, TIME_ZONE % "UTCLeapSeconds"),
    (w.double(3), ValueError, "^conversion of ORVANE datetime object with time zone with type '4' to Python not "
                              "supported$"),
    (w.int32([1, 2]), ValueError, "^conversion of ORVANE datetime object with time zone with type '10' to Python "
                                  "not supported$"),
    (w.char("ab", dims=(2, 1)), None, None),
    (w.char("abcd", dims=(2, 2)), ValueError, "^char arrays returned from ORVANE must be 1-by-N or M-by-1$"),
    (w.string("Nowhere/Zone"), zoneinfo.ZoneInfoNotFoundError, "No time zone found with key Nowhere/Zone"),
    (w.string("+1234567"), zoneinfo.ZoneInfoNotFoundError, "No time zone found with key \\+1234567"),
    (w.string("+24"), ValueError, "^offset must be a timedelta strictly between"),
    (w.string("-99:00"), ValueError, "^offset must be a timedelta strictly between"),
], ids=["missing_string", "leap_seconds", "double", "int32", "char_column", "char_matrix", "unknown_name",
        "seven_digits", "a_day", "minus_99_hours"])
def test_time_zones_without_a_python_form_are_refused(zone, error, text):
    array = w.value_object("datetime", dict(components().objects[0]), array_props={"TimeZone": zone})
    if error is None:  # a column of chars is text too, and not a zone zoneinfo knows
        error, text = zoneinfo.ZoneInfoNotFoundError, "No time zone found with key ab"
    with pytest.raises(error, match=text):
        decode_one(array)


@pytest.mark.parametrize("name", ["Year", "Month", "Day", "Hour", "Minute"])
def test_a_missing_component_is_named(name):
    props = dict(components().objects[0])
    del props[name]
    with pytest.raises(ValueError, match="^unable to find property '%s' in 'datetime' object$" % name):
        decode_one(w.value_object("datetime", props))
    # The time zone is read first.
    with pytest.raises(ValueError, match=TIME_ZONE % "UTCLeapSeconds"):
        decode_one(w.value_object("datetime", props, array_props={"TimeZone": w.string("UTCLeapSeconds")}))


@pytest.mark.parametrize("array, error, text", [
    (components(kind="double", year=math.nan), ValueError,
     "^conversion of ORVANE datetime scalar 'NaT' to Python not supported$"),
    (components(second=math.nan), ValueError, "^conversion of ORVANE datetime scalar 'NaT' to Python not supported$"),
    (components(kind="double", day=math.inf), OverflowError, "^date or time value out of range for ORVANE$"),
    (components(kind="double", month=1e19), OverflowError, "^date or time value out of range for ORVANE$"),
    (components(second=1e300), OverflowError, "^date or time value out of range for ORVANE$"),
    (components(month=13), ValueError, "^month must be in 1..12$"),
    (components(year=2**62), OverflowError, "signed integer is greater than maximum|Python int too large"),
    (w.value_object("datetime", dict(components().objects[0], Year=w.int64([], dims=(0, 0)))), ValueError,
     "^array is empty$"),
    (w.value_object("datetime", dict(components().objects[0], Second=w.double([], dims=(1, 0)))), ValueError,
     "^array is empty$"),
    (w.value_object("datetime", [], dims=(0, 0), external_dims=(1, 1)), ValueError,
     "^unable to find property 'Year' in 'datetime' object$"),
], ids=["nan_year", "nan_second", "infinite_day", "huge_month", "huge_second", "month_13", "huge_year",
        "empty_year", "empty_second", "no_element"])
def test_components_without_a_date_time_are_refused(array, error, text):
    with pytest.raises(error, match=text):
        decode_field(array)


def test_the_strings_form_of_one_value_has_no_components():
    with pytest.raises(ValueError, match="^unable to find property 'Year' in 'datetime' object$"):
        decode_one(w.datetime_strings(["2021-03-04"]))


# ---- arrays of date-times ------------------------------------------------------------------------

TEXTS = ["2021-03-04T05:06:07.5", None, "1969-12-31T23:59:59.999999999", "2021-03-04", "2000-02-29 12:30",
         "2262-04-11T23:47:16.854775807"]


@needs_numpy
@pytest.mark.parametrize("external, shape", [((1, 6), (6,)), ((6, 1), (6, 1)), ((2, 3), (2, 3)), ((3, 2), (3, 2)),
                                             ((1, 2, 3), (1, 2, 3)), ((2, 1, 3), (2, 1, 3))], ids=str)
def test_date_time_arrays_are_datetime64_shaped_by_the_external_dimensions(external, shape):
    got = decode_one(w.datetime_strings(TEXTS, external_dims=external))
    want = np.array(["NaT" if t is None else t for t in TEXTS], dtype="datetime64[ns]").reshape(shape, order="F")
    assert got.dtype == np.dtype("datetime64[ns]") and got.shape == shape
    assert np.array_equal(got, want, equal_nan=True)


@needs_numpy
@pytest.mark.parametrize("external, shape", [((1, 0), (0,)), ((0, 0), (0, 0)), ((0, 3), (0, 3)), ((3, 0), (3, 0))],
                         ids=str)
def test_date_time_arrays_without_elements_need_no_strings(external, shape):
    got = decode_field(w.value_object("datetime", {}, external_dims=external))
    assert got.dtype == np.dtype("datetime64[ns]") and got.shape == shape


@needs_numpy
def test_an_array_never_reads_the_time_zone():
    array = w.value_object("datetime", {"DateString": w.string(["2021-03-04", "2021-03-05"])}, external_dims=(1, 2),
                           array_props={"TimeZone": w.double(3)})
    assert np.array_equal(decode_one(array), np.array(["2021-03-04", "2021-03-05"], dtype="datetime64[ns]"))


@needs_numpy
def test_texts_of_other_forms_mean_what_numpy_makes_of_them():
    texts = ["2021", "2021-03", " 2021-03-04", "nat", "", "2021-03-04T05:06:07.1234567891", "+2021-03-04",
             "1969-12-31T23:59:59.9999999999", "2262-04-11T23:47:16.854775807", "1677-09-21T00:12:43.145224193",
             "2021-03-04"]
    got = decode_one(w.datetime_strings(texts))
    assert np.array_equal(got, np.array(texts, dtype="datetime64[ns]"), equal_nan=True)


OUT_OF_RANGE = "^date or time value out of range for ORVANE$"


@needs_numpy
@pytest.mark.parametrize("text", ["1677-09-21T00:12:43.145224192", "2262-04-11T23:47:16.854775808", "1600-01-01",
                                  "3000-01-01", "0000-01-01T00:00", "3000", "2263-01", "+3000-01-01", "10000-01-01",
                                  "-0001-01-01", "1000-01-01T00:00:00.0000000001"])
def test_date_times_that_datetime64_ns_cannot_hold_are_refused(text):
    # numpy's parser gives these instants wrapped around into the 64 bits of datetime64[ns], in
    # every numpy version (the first as the count of not-a-time).
    with pytest.raises(OverflowError, match=OUT_OF_RANGE):
        decode_one(w.datetime_strings(["2021-03-04", text, None]))


@needs_numpy
def test_texts_of_the_plain_forms_parse_as_numpy_parses_them():
    rng = np.random.default_rng(5)
    counts = rng.integers(-9214560000 * 10**9, 9214646399 * 10**9, 2000)
    units = rng.choice(["D", "h", "m", "s", "ms", "us", "ns"], 2000)
    texts = [str(np.datetime64(int(c), "ns").astype("M8[%s]" % u)) for c, u in zip(counts, units)]
    texts += [t.replace("T", " ") for t in texts[:200]]
    got = decode_one(w.datetime_strings(texts))
    assert np.array_equal(got, np.array(texts, dtype="datetime64[ns]"))


@needs_numpy
@pytest.mark.parametrize("texts", [["2021-02-29"], ["yesterday"], ["2021-03-04T24:00"]], ids=str)
def test_an_unparsable_text_fails_with_numpy_s_own_error(texts):
    with np.testing.assert_raises(ValueError) as expected:
        np.array(texts + ["2021-03-04"], dtype="datetime64[ns]")
    with pytest.raises(ValueError) as raised:
        decode_one(w.datetime_strings(texts + ["2021-03-04"]))
    assert str(raised.value) == str(expected.exception)


COUNT = "^number of date strings \\(%d\\) not equal to the number of elements \\(%d\\) in 'datetime' object$"


@needs_numpy
@pytest.mark.parametrize("strings, external", [(2, (1, 3)), (4, (1, 3)), (1, (2, 2)), (0, (1, 2))], ids=str)
def test_another_number_of_strings_than_elements_is_refused(strings, external):
    with pytest.raises(ValueError, match=COUNT % (strings, external[0] * external[1])):
        decode_one(w.datetime_strings(["2021-03-04"] * strings, external_dims=external))


@needs_numpy
def test_an_array_without_date_strings_is_refused():
    with pytest.raises(ValueError, match="^unable to find property 'DateString' in 'datetime' object$"):
        decode_one(w.value_object("datetime", {"Year": w.int64(2021)}, external_dims=(1, 2)))


# ---- durations -----------------------------------------------------------------------------------

@pytest.mark.parametrize("millis, want", [
    (1500.0, dt.timedelta(seconds=1, microseconds=500000)),
    (0.5, dt.timedelta(microseconds=500)),
    (-1.0, dt.timedelta(milliseconds=-1)),
    (86401001.0, dt.timedelta(days=1, seconds=1, milliseconds=1)),
], ids=["1500ms", "half_ms", "minus_1ms", "a_day_and_more"])
def test_one_duration_is_a_timedelta(millis, want):
    assert exactly(decode_one(w.duration(millis))) == exactly(want)


@pytest.mark.parametrize("millis", [math.nan, 1e20, math.inf])
def test_durations_timedelta_cannot_hold_fail_with_its_own_error(millis):
    with pytest.raises((ValueError, OverflowError)) as raised:
        decode_one(w.duration(millis))
    with pytest.raises(type(raised.value)) as own:
        dt.timedelta(milliseconds=millis)
    assert str(raised.value) == str(own.value)


def test_a_duration_without_millis_is_refused():
    with pytest.raises(ValueError, match="^unable to find property 'millis' in 'duration' object$"):
        decode_one(w.value_object("duration", {"Format": w.char("hh:mm")}))
    with pytest.raises(ValueError, match="^unable to find property 'millis' in 'duration' object$"):
        decode_field(w.value_object("duration", [], dims=(0, 0)))


@needs_numpy
@pytest.mark.parametrize("dims", [(3, 1), (2, 2), (1, 3), (2, 3, 2), (0, 0), (0, 3), (1, 0)], ids=str)
def test_duration_arrays_are_timedelta64_ms_shaped_like_millis(dims):
    count = math.prod(dims)
    values = [1500.0, math.nan, -0.5, 2.9, -2.9, 86400000.0] * 2
    got = decode_field(w.value_object("duration", {"millis": w.double(values[:count], dims=dims)}))
    want = np.array(np.array(values[:count]).reshape(dims, order="F"), dtype="timedelta64[ms]")
    assert got.dtype == np.dtype("timedelta64[ms]") and got.shape == dims
    assert np.array_equal(got, want, equal_nan=True)


@needs_numpy
def test_the_shape_of_a_duration_array_comes_from_millis_not_the_object():
    array = w.value_object("duration", {"millis": w.double([1.0, 2.0, 3.0, 4.0], dims=(2, 2))}, external_dims=(1, 4))
    assert decode_one(array).shape == (2, 2)


@needs_numpy
@pytest.mark.parametrize("millis", [1e300, -1e19, 2.0**63, -2.0**63])
def test_millis_that_timedelta64_ms_cannot_hold_are_refused(millis):
    # numpy's cast gives such values not-a-time on some machines and a clipped count on others;
    # -2**63 is the count of not-a-time itself.
    with pytest.raises(OverflowError, match=OUT_OF_RANGE):
        decode_one(w.duration([5.0, millis, math.nan], dims=(1, 3)))


@needs_numpy
def test_infinite_millis_in_an_array_are_not_a_time():
    got = decode_one(w.duration([5.0, math.inf, -math.inf, math.nan], dims=(1, 4)))
    assert got.dtype == np.dtype("timedelta64[ms]") and got[0, 0] == np.timedelta64(5, "ms")
    assert np.isnat(got[0, 1:]).all()


@needs_numpy
def test_millis_just_inside_64_bits_are_kept():
    values = [2.0**63 - 1024, -(2.0**63 - 1024), math.nan]
    got = decode_one(w.duration(values, dims=(1, 3)))
    assert got.astype("int64").tolist() == [[2**63 - 1024, -(2**63 - 1024), -2**63]] and np.isnat(got[0, 2])


# ---- inside containers, and without numpy --------------------------------------------------------

def test_date_times_and_durations_inside_cells_and_structs():
    value = decode_one(w.cell([components(), w.struct({"span": w.duration(1500.0), "when": components("+01:00")})]))
    assert value == [dt.datetime(2024, 2, 29, 13, 5, 7, 250000),
                     {"span": dt.timedelta(milliseconds=1500),
                      "when": dt.datetime(2024, 2, 29, 13, 5, 7, 250000, tzinfo=offset(1))}]
    outputs = decode(w.duration(2.0), components("UTC"))
    assert outputs == [dt.timedelta(milliseconds=2), dt.datetime(2024, 2, 29, 13, 5, 7, 250000,
                                                                 tzinfo=zoneinfo.ZoneInfo("UTC"))]


@needs_numpy
def test_numpy_arrays_inside_cells_and_structs():
    cell = decode_one(w.cell([w.datetime_strings(["2021-03-04", None]), w.duration([1.0, 2.0], dims=(1, 2))]))
    assert cell[0].dtype == np.dtype("datetime64[ns]") and cell[1].dtype == np.dtype("timedelta64[ms]")
    record = decode_one(w.struct({"a": w.datetime_strings(["2021-03-04", "2021-03-05"])}))
    assert np.array_equal(record["a"], np.array(["2021-03-04", "2021-03-05"], dtype="datetime64[ns]"))


WITHOUT_NUMPY = textwrap.dedent("""
    import sys
    sys.modules["numpy"] = None
    import datetime, orvane, tandrel, wirefixture as w
    arrays = [w.datetime_strings(["2021-03-04", None, "2021-03-05"]), w.duration([1.0, 2.0, 3.0], dims=(1, 3))]
    for array in arrays:
        proxy = tandrel.serialized_str_to_py(w.result([array]))[0]
        assert type(proxy) is orvane.object, proxy
        assert w.decode_params(tandrel.py_to_serialized_str((proxy,)))[1] == [array]
    one = tandrel.serialized_str_to_py(w.result([w.datetime(2024, 2, 29, 13, 5, 7.25, "UTC"), w.duration(1500.0)]))
    assert one == [datetime.datetime(2024, 2, 29, 13, 5, 7, 250000, tzinfo=__import__("zoneinfo").ZoneInfo("UTC")),
                   datetime.timedelta(milliseconds=1500)], one
    sent = w.decode_params(tandrel.py_to_serialized_str((datetime.datetime(2024, 1, 1), datetime.timedelta(1))))[1]
    assert [a.class_name for a in sent] == ["datetime", "duration"]
    print("ok")
""")


def test_without_numpy_arrays_come_back_as_proxies_and_scalars_still_convert():
    process = subprocess.run([sys.executable, "-c", WITHOUT_NUMPY], capture_output=True, text=True,
                             env=dict(os.environ), timeout=60)
    assert process.returncode == 0, process.stderr
    assert process.stdout.strip() == "ok"


WITHOUT_ZONEINFO = textwrap.dedent("""
    import sys
    sys.modules["zoneinfo"] = None
    import datetime, tandrel, wirefixture as w
    try:
        tandrel.serialized_str_to_py(w.result([w.datetime(2024, 2, 29, 13, 5, 7.25, "Europe/Berlin")]))
    except ImportError as error:
        print(error)
    print(tandrel.serialized_str_to_py(w.result([w.datetime(2024, 2, 29, 13, 5, 7.25, "+01:00")]))[0].tzinfo)
""")


def test_without_zoneinfo_a_named_zone_is_an_import_error_and_offsets_still_work():
    process = subprocess.run([sys.executable, "-c", WITHOUT_ZONEINFO], capture_output=True, text=True,
                             env=dict(os.environ), timeout=60)
    assert process.returncode == 0, process.stderr
    assert process.stdout.splitlines() == ["failed to import module 'zoneinfo'", "UTC+01:00"]


# ---- no leaks ------------------------------------------------------------------------------------

def test_thousands_of_decodings_leave_nothing_behind(leak_check):
    good = w.result([components("Europe/Berlin"), components("-05:30"), components(), w.duration(1500.0),
                     w.cell([components("UTC"), w.struct({"d": w.duration(-2.0)})])]
                    + ([w.datetime_strings(TEXTS * 5, external_dims=(5, 6)), w.duration([1.0, math.nan] * 8, (4, 4)),
                        w.datetime_strings(["2021", " 2021-01-01"])] if HAVE_NUMPY else []))
    bad = [w.result([components("Nowhere/Zone")]), w.result([components(kind="double", year=math.nan)]),
           w.result([w.duration(math.nan)]), w.result([components(second=1e300)])]
    if HAVE_NUMPY:
        bad += [w.result([w.datetime_strings(["yesterday", "2021-01-01"])]),
                w.result([w.datetime_strings(["3000", "2021-01-01"])]), w.result([w.duration([1e300, 1.0], (1, 2))]),
                w.result([w.datetime_strings(["2021"] * 2, external_dims=(1, 3))])]

    def cycle():
        tandrel.serialized_str_to_py(good)
        for data in bad:
            try:
                tandrel.serialized_str_to_py(data)
            except (ValueError, OverflowError, KeyError):
                pass

    leak_check(cycle, probes=(good, *bad), rounds=3000)
