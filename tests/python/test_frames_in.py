"""pandas DataFrames through py_to_serialized_str: the "table", "timetable" and "categorical" value
objects the engine receives, column kind by column kind, the row index and the labels, refusals,
the caller's frame, and leaks."""
import contextlib
import datetime as dt
import math
import subprocess
import sys
import textwrap
import zoneinfo

import pytest

import tablefixture as tf
import tandrel
import wirefixture as w
from calls import encode_one, round_trip
from conftest import HAVE_PANDAS, needs_pandas

if HAVE_PANDAS:
    import numpy as np
    import pandas as pd

NAN = float("nan")
UNSUPPORTED_COLUMN = "^conversion of pandas.DataFrame '%s' column type to ORVANE is not supported$"
ZONED_TIMES = "^conversion of pandas.DataFrame time-zone-aware datetime column to ORVANE is not supported$"
BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")
TOO_MANY = "^conversion of pandas.DataFrame category column with more than 255 categories to ORVANE is not supported$"


def stamps(*texts):
    """datetime64[ns] values of ISO texts, None for not-a-time (read alike by every pandas)."""
    return np.array(["NaT" if t is None else t for t in texts], dtype="M8[ns]")


def in_ns(values):
    return np.asarray(values).astype("M8[ns]")


def variable_of(series):
    """The variable that a one-column frame of the series becomes."""
    ((_, var),) = tf.variables(encode_one(pd.DataFrame({"v": series})))
    return var


def variable_after_time_column(series):
    """The variable of a column that follows a time column (so a datetime64 one stays a variable)."""
    times = pd.to_datetime(["2021-01-01"] * len(series))
    ((_, var),) = tf.variables(encode_one(pd.DataFrame({"t": times, "v": series})))
    return var


def names_of(array):
    return [name for name, _ in tf.variables(array)]


def datetime_of_numpy(values):
    """What the engine receives for these datetime64 values as an n-by-1 numpy array of nanoseconds."""
    return encode_one(np.asarray(values).astype("M8[ns]").reshape(-1, 1))


# ---- the layouts ---------------------------------------------------------------------------------

@needs_pandas
def test_a_frame_becomes_a_table_property_by_property():
    frame = pd.DataFrame({"x": np.array([1, 2, 3], dtype="int64"), "y": [0.5, 1.5, 2.5]})
    assert encode_one(frame) == tf.table([("x", tf.column("int64", [1, 2, 3])), ("y", tf.column("double", [0.5, 1.5, 2.5]))],
                                         nrows=3)


@needs_pandas
def test_the_empty_parts_of_a_table_keep_their_shapes():
    """0-by-0, 1-by-0 and 0-by-1 are three shapes, read as such by the engine."""
    props = tf.props(encode_one(pd.DataFrame()))
    assert props["rownames"].dims == (0, 0)
    assert props["data"].dims == props["varnames"].dims == (1, 0)
    (row_dim,) = props["rowDim"].fields
    assert row_dim["labels"].dims == (0, 1) and row_dim["length"] == w.double(5.0)
    (constants,) = props["props"].fields
    assert constants["UserData"].dims == (0, 0) and constants["VariableUnits"].dims == (1, 0)
    assert [name for name, _ in tf.props(tf.table([], nrows=0)).items()] == [
        "data", "ndims", "nrows", "rownames", "nvars", "varnames", "props", "rowDim"]


@needs_pandas
def test_a_frame_with_a_datetime_column_becomes_a_timetable_field_by_field():
    times = stamps("2024-02-29T13:05:07.25", "2024-03-01", "1969-12-31T23:59:59.999", "2262-04-11")
    frame = pd.DataFrame({"t": times, "x": [1.0, 2.0, 3.0, 4.0], "y": ["a", "b", "c", "d"]})
    got = encode_one(frame)
    assert got == tf.timetable(encode_one(times),
                               [("x", tf.column("double", [1.0, 2.0, 3.0, 4.0])), ("y", tf.strings(list("abcd")))],
                               nrows=4, dim_name="t")
    row_times, _ = tf.row_times(got)
    assert tf.date_strings(row_times)[0] == [
        "2024-02-29T13:05:07.250000000", "2024-03-01T00:00:00.000000000", "1969-12-31T23:59:59.999000000",
        "2262-04-11T00:00:00.000000000"]


@needs_pandas
@pytest.mark.parametrize("position", [0, 1, 2], ids=["first", "middle", "last"])
def test_the_time_column_at_any_position_leaves_the_others_in_order(position):
    columns = {"a": [1.0, 2.0], "b": ["x", "y"]}
    items = list(columns.items())
    items.insert(position, ("when", pd.to_datetime(["2020-01-01", "2020-01-02"])))
    got = encode_one(pd.DataFrame(dict(items)))
    assert got.class_name == "timetable"
    assert names_of(got) == ["a", "b"] and tf.row_times(got)[1] == "when"
    assert tf.saved(got)["numVars"] == w.double(2.0) and tf.saved(got)["numRows"] == w.double(2.0)


@needs_pandas
def test_a_time_column_alone_gives_a_timetable_without_variables():
    times = pd.to_datetime(["2020-01-01", "NaT"])
    got = encode_one(pd.DataFrame({"t": times}))
    assert got == tf.timetable(encode_one(in_ns(times)), [], nrows=2, dim_name="t")


@needs_pandas
@pytest.mark.parametrize("name, want", [(None, "index"), ("stamp", "stamp")], ids=["unnamed", "named"])
def test_a_datetime_index_gives_the_row_times(name, want):
    index = pd.DatetimeIndex(["2020-01-01", "2020-01-02"], name=name)
    got = encode_one(pd.DataFrame({"x": [1.0, 2.0]}, index=index))
    assert tf.row_times(got) == (encode_one(in_ns(index)), want)
    assert tf.variables(got) == [("x", tf.column("double", [1.0, 2.0]))]


@needs_pandas
def test_the_first_of_two_datetime_columns_gives_the_row_times():
    frame = pd.DataFrame({"a": stamps("2020-01-01"), "b": stamps("2021-02-03T04:05:06")})
    got = encode_one(frame)
    assert tf.row_times(got)[1] == "a"
    assert tf.variables(got) == [("b", w.cell([w.datetime(2021, 2, 3, 4, 5, 6.0, "")], dims=(1, 1)))]


@needs_pandas
@pytest.mark.parametrize("unit", ["s", "ms", "us"])
def test_row_times_of_any_unit_are_those_of_their_nanosecond_equal(unit):
    values = np.array(["2020-01-01T00:00:01", "NaT", "1900-06-30T12:00:00"], dtype="M8[%s]" % unit)
    got = encode_one(pd.DataFrame({"t": pd.Series(values), "x": [1, 2, 3]}))
    assert tf.row_times(got)[0] == encode_one(values.astype("M8[ns]"))


EMPTY_FRAMES = {
    "no_rows_no_columns": lambda: pd.DataFrame(),
    "columns_without_rows": lambda: pd.DataFrame(columns=["a", "b"]),
    "rows_without_columns": lambda: pd.DataFrame(index=range(3)),
    "datetime_column_without_rows": lambda: pd.DataFrame({"t": pd.Series([], dtype="M8[ns]"), "x": []}),
    "datetime_index_without_rows": lambda: pd.DataFrame({"x": []}, index=pd.DatetimeIndex([])),
}


@needs_pandas
@pytest.mark.parametrize("make", EMPTY_FRAMES.values(), ids=EMPTY_FRAMES.keys())
def test_a_frame_that_is_empty_is_a_table_without_variables(make):
    assert encode_one(make()) == tf.table([], nrows=0)


# ---- categorical -----------------------------------------------------------------------------------

CATEGORIES = {
    "first_appearance": (lambda: pd.Categorical(["b", "a", "b"]), ["b", "a"], [1, 2, 1]),
    "one_row": (lambda: pd.Categorical(["x"]), ["x"], [1]),
    "gap_is_the_empty_name": (lambda: pd.Categorical(["b", None, "a", None]), ["b", "", "a"], [1, 2, 3, 2]),
    "gap_first": (lambda: pd.Categorical([None, "a"]), ["", "a"], [1, 2]),
    "unused_categories_unnamed": (lambda: pd.Categorical(["z"], categories=["a", "z", "q"]), ["z"], [1]),
    "ordered": (lambda: pd.Categorical(["lo", "hi", "lo"], categories=["lo", "hi"], ordered=True),
                ["lo", "hi"], [1, 2, 1]),
    "utf16_text_kept": (lambda: pd.Categorical(["\u00e9", "\U0001F600", "\u00e9"]), ["\u00e9", "\U0001F600"],
                        [1, 2, 1]),
    "empty_text_without_gap": (lambda: pd.Categorical(["", "a"]), ["", "a"], [1, 2]),
    # Rows of values of more than one type are their str(), a gap the empty text.
    "mixed_types": (lambda: pd.Categorical([1, "a", None, 1]), ["1", "a", ""], [1, 2, 3, 1]),
    "numbers_with_a_gap": (lambda: pd.Categorical([2, None, 1]), ["2", "", "1"], [1, 2, 3]),
    "names_255": (lambda: pd.Categorical(["c%03d" % i for i in range(255)] * 2), ["c%03d" % i for i in range(255)],
                  list(range(1, 256)) * 2),
    "names_254_and_a_gap": (lambda: pd.Categorical(["c%03d" % i for i in range(254)] + [None]),
                            ["c%03d" % i for i in range(254)] + [""], list(range(1, 256))),
}


@needs_pandas
@pytest.mark.parametrize("make, names, codes", CATEGORIES.values(), ids=CATEGORIES.keys())
def test_a_category_column_is_a_categorical_of_its_texts_in_order_of_appearance(make, names, codes):
    assert variable_of(pd.Series(make())) == tf.categorical(names, codes)


@needs_pandas
def test_a_category_column_with_a_gap_and_the_empty_category_is_refused_by_pandas():
    series = pd.Series(pd.Categorical(["", None]))
    with pytest.raises(ValueError) as raised:
        series.cat.add_categories([""])
    with pytest.raises(ValueError, match="^%s$" % raised.value.args[0].replace("{", r"\{").replace("}", r"\}")):
        variable_of(series)


CATEGORY_REFUSALS = {
    "more_than_255": lambda: pd.Categorical(["c%03d" % i for i in range(256)]),
    "255_and_a_gap": lambda: pd.Categorical(["c%03d" % i for i in range(255)] + [None]),
}


@needs_pandas
@pytest.mark.parametrize("make", CATEGORY_REFUSALS.values(), ids=CATEGORY_REFUSALS.keys())
def test_more_than_255_category_names_are_refused(make):
    with pytest.raises(ValueError, match=TOO_MANY):
        variable_of(pd.Series(make()))


@needs_pandas
@pytest.mark.parametrize("values", [lambda: [1, 2, 1], lambda: [1.5, 2.5], lambda: [True, False],
                                    lambda: [pd.Timestamp("2020-01-01")]],
                         ids=["ints", "floats", "bools", "timestamps"])
def test_a_category_column_of_values_without_texts_is_refused(values):
    with pytest.raises(ValueError):
        variable_of(pd.Series(pd.Categorical(values())))


# ---- the columns -----------------------------------------------------------------------------------

def numpy_limits(dtype):
    info = np.iinfo(dtype)
    return pd.Series(np.array([info.min, 0, info.max], dtype=dtype))


F32 = float(np.finfo(np.float32).max) if HAVE_PANDAS else 0.0

COLUMNS = {
    # numpy dtypes, at their limits; NaN is a value like any other
    "bool": (lambda: pd.Series([True, False]), tf.column("logical", [True, False])),
    **{t: ((lambda t=t: numpy_limits(t)), (lambda t=t: tf.column(t, [int(np.iinfo(t).min), 0,
                                                                          int(np.iinfo(t).max)])))
       for t in ("int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64")},
    "float32": (lambda: pd.Series(np.array([-F32, NAN, math.inf], dtype="float32")),
                tf.column("single", [-F32, NAN, math.inf])),
    "float64": (lambda: pd.Series([1.5, NAN, -0.0, -math.inf]), tf.column("double", [1.5, NAN, -0.0, -math.inf])),
    "complex64": (lambda: pd.Series(np.array([1 + 2j, NAN], dtype="complex64")), tf.column("complex_single", [1 + 2j, NAN])),
    "complex128": (lambda: pd.Series([1 - 2j, 3j]), tf.column("complex_double", [1 - 2j, 3j])),
    # object columns of one type
    "object_ints": (lambda: pd.Series([1, 2**63 - 1], dtype=object), tf.column("int64", [1, 2**63 - 1])),
    "object_bools": (lambda: pd.Series([True, False], dtype=object), tf.column("logical", [True, False])),
    "object_floats": (lambda: pd.Series([1.5, NAN], dtype=object), tf.column("double", [1.5, NAN])),
    "object_complex": (lambda: pd.Series([1 + 2j, 3j], dtype=object), tf.column("complex_double", [1 + 2j, 3j])),
    "numpy_int8_scalars": (lambda: pd.Series([np.int8(1), np.int8(-2)], dtype=object), tf.column("int8", [1, -2])),
    "texts": (lambda: pd.Series(["a", "", "\U0001F600 \u00e9"]), tf.strings(["a", "", "\U0001F600 \u00e9"])),
    "pandas_string": (lambda: pd.Series(["a", None, "b"], dtype="string"), tf.strings(["a", "", "b"])),
    "byte_strings_of_one_byte": (lambda: pd.Series([b"a", b"b"]), tf.column("uint8", [97, 98])),
    # mixed columns and values of more than one element are cells of the converted values
    "mixed": (lambda: pd.Series([1, "a", 2.5]), w.cell([w.int64(1), w.string("a"), w.double(2.5)], dims=(3, 1))),
    "text_inside_a_list": (lambda: pd.Series([["a", 1], "b"]),
                           w.cell([w.cell([w.char("a"), w.int64(1)]), w.string("b")], dims=(2, 1))),
    "bool_and_int": (lambda: pd.Series([True, 1]), w.cell([w.logical(True), w.int64(1)], dims=(2, 1))),
    "lists": (lambda: pd.Series([[1, 2], [3]]),
              w.cell([w.cell([w.int64(1), w.int64(2)]), w.cell([w.int64(3)])], dims=(2, 1))),
    "dicts": (lambda: pd.Series([{"f": 1.0}, {"f": 2.0}]),
              w.cell([w.struct({"f": w.double(1.0)}), w.struct({"f": w.double(2.0)})], dims=(2, 1))),
    "byte_strings": (lambda: pd.Series([b"ab", b"cd"]), w.cell([w.uint8([97, 98]), w.uint8([99, 100])], dims=(2, 1))),
    "byte_strings_growing": (lambda: pd.Series([b"a", b"bc"]), w.cell([w.uint8([97]), w.uint8([98, 99])], dims=(2, 1))),
    "empty_byte_string": (lambda: pd.Series([b"", b"a"]),
                          w.cell([w.uint8([], dims=(1, 0)), w.uint8([97])], dims=(2, 1))),
    "arrays": (lambda: pd.Series([np.array([1.0, 2.0]), np.array([3.0])]),
               w.cell([w.double([1.0, 2.0]), w.double(3.0)], dims=(2, 1))),
    "arrays_of_two_kinds": (lambda: pd.Series([np.array([1.0]), np.array([2], dtype="int8")]),
                            w.cell([w.double(1.0), w.int8(2)], dims=(2, 1))),
    # pandas' nullable dtypes
    "Int64": (lambda: pd.Series([1, -2], dtype="Int64"), tf.column("int64", [1, -2])),
    "Int64_with_NA": (lambda: pd.Series([1, None, 3], dtype="Int64"), tf.column("double", [1.0, NAN, 3.0])),
    "UInt64_limits": (lambda: pd.Series(np.array([0, 2**64 - 1], dtype="uint64"), dtype="UInt64"),
                      tf.column("uint64", [0, 2**64 - 1])),
    "Int8": (lambda: pd.Series([-128, 127], dtype="Int8"), tf.column("int8", [-128, 127])),
    "boolean": (lambda: pd.Series([True, False], dtype="boolean"), tf.column("logical", [True, False])),
    "boolean_with_NA": (lambda: pd.Series([True, None], dtype="boolean"), tf.column("double", [1.0, NAN])),
    "Float32_with_NA": (lambda: pd.Series([1.5, None], dtype="Float32"), tf.column("double", [1.5, NAN])),
    "all_NA": (lambda: pd.Series([None, None], dtype="Int64"), tf.column("double", [NAN, NAN])),
    # gaps, in row 0 and later
    "int_gaps": (lambda: pd.Series([None, 1, None, 3]), tf.column("double", [NAN, 1.0, NAN, 3.0])),
    "bool_gap": (lambda: pd.Series([True, pd.NA, False]), tf.column("double", [1.0, NAN, 0.0])),
    "float_gaps": (lambda: pd.Series([pd.NaT, 1.5, None], dtype=object), tf.column("double", [NAN, 1.5, NAN])),
    "single_gap": (lambda: pd.Series([np.float32(0.5), None]), tf.column("double", [0.5, NAN])),
    "int64_limit_gap": (lambda: pd.Series([2**63 - 1, None]), tf.column("double", [float(2**63 - 1), NAN])),
    "text_gaps": (lambda: pd.Series([None, "a", pd.NA, "b"]), tf.strings(["", "a", "", "b"])),
    "missing_only": (lambda: pd.Series([None, pd.NA, pd.NaT], dtype=object), tf.column("double", [NAN, NAN, NAN])),
    "one_row_gap": (lambda: pd.Series([None]), tf.column("double", [NAN])),
    # time spans: each a duration, or with not-a-time one duration of the column
    "timedelta": (lambda: pd.Series(pd.to_timedelta(["1s", "-1500us"])),
                  w.cell([w.duration(1000.0), w.duration(-2.0)], dims=(2, 1))),
    "timedelta_with_nat": (lambda: pd.Series(pd.to_timedelta(["1s", None, "-1ms"])),
                           w.duration([1000.0, NAN, -1.0], dims=(3, 1))),
    "timedelta_nat_first": (lambda: pd.Series(pd.to_timedelta([None, "2ms"])), w.duration([NAN, 2.0], dims=(2, 1))),
    "timedelta_nat_only": (lambda: pd.Series(pd.to_timedelta([None, None])), w.duration([NAN, NAN], dims=(2, 1))),
    "timedelta_seconds": (lambda: pd.Series(np.array([1, 2], dtype="m8[s]")),
                          w.cell([w.duration(1000.0), w.duration(2000.0)], dims=(2, 1))),
    "timedelta_seconds_nat": (lambda: pd.Series(np.array([1, "NaT"], dtype="m8[s]")),
                              w.duration([1000.0, NAN], dims=(2, 1))),
    "python_timedeltas": (lambda: pd.Series([dt.timedelta(seconds=1), dt.timedelta(days=-1)], dtype=object),
                          w.cell([w.duration(1000.0), w.duration(-86400000.0)], dims=(2, 1))),
}


@needs_pandas
@pytest.mark.parametrize("make, want", COLUMNS.values(), ids=COLUMNS.keys())
def test_each_kind_of_column_becomes_its_variable(make, want):
    assert variable_of(make()) == (want() if callable(want) else want)


@needs_pandas
@pytest.mark.skipif(HAVE_PANDAS and not hasattr(pd, "StringDtype"), reason="no StringDtype")
def test_a_str_dtype_column_with_nan_gaps_gives_the_message_of_an_object_column_with_none():
    try:
        dtype = pd.StringDtype("python", na_value=np.nan)
    except TypeError:
        pytest.skip("this pandas has no str dtype with NaN for missing texts")
    texts = pd.Series(["a", None, "\u00e9"], dtype=dtype)
    assert texts.iloc[1] is not None and math.isnan(texts.iloc[1])
    objects = pd.Series(["a", None, "\u00e9"], dtype=object)
    assert tandrel.py_to_serialized_str((pd.DataFrame({"v": texts}),)) == \
        tandrel.py_to_serialized_str((pd.DataFrame({"v": objects}),))


@needs_pandas
@pytest.mark.parametrize("text", ["abc", "\x00\x7f\xe9", "\u20ac\ufeff", "\U0001F600a\U00010000"],
                         ids=["ascii", "latin1", "two_bytes", "four_bytes"])
def test_texts_of_every_width_are_their_utf16_units(text):
    assert variable_of(pd.Series([text, "x"])) == tf.strings([text, "x"])


@needs_pandas
@pytest.mark.parametrize("text", ["\ud800", "a\udfffb", "\U0001F600\ud800"], ids=["alone", "inside", "four_bytes"])
def test_a_text_with_a_lone_surrogate_is_refused(text):
    with pytest.raises(UnicodeEncodeError):
        variable_of(pd.Series([text, "x"]))
    with pytest.raises(TypeError, match=UNSUPPORTED_COLUMN % "str"):
        variable_of(pd.Series(["x", text]))


@needs_pandas
def test_an_object_column_of_texts_and_nan_keeps_nan_as_a_value():
    assert variable_of(pd.Series(["a", NAN], dtype=object)) == w.cell([w.string("a"), w.double(NAN)], dims=(2, 1))


DATETIME_VARIABLES = {
    "each_a_datetime": (["2020-01-01T10:00:00.5", "1960-06-30"],
                        w.cell([w.datetime(2020, 1, 1, 10, 0, 0.5, ""), w.datetime(1960, 6, 30, 0, 0, 0.0, "")],
                               dims=(2, 1))),
    "nanoseconds_dropped": (["2020-01-01T00:00:00.123456789", "2020-01-02"],
                            w.cell([w.datetime(2020, 1, 1, 0, 0, 0.123456, ""), w.datetime(2020, 1, 2, 0, 0, 0.0, "")],
                                   dims=(2, 1))),
}


@needs_pandas
@pytest.mark.parametrize("values, want", DATETIME_VARIABLES.values(), ids=DATETIME_VARIABLES.keys())
def test_a_datetime_column_after_the_time_column_holds_one_datetime_per_row(values, want):
    assert variable_after_time_column(pd.Series(stamps(*values))) == want


@needs_pandas
@pytest.mark.parametrize("values", [["2020-01-01T10:00:00.5", None, "1969-12-31"], [None, "2020-01-01"], [None, None]],
                         ids=["nat_later", "nat_first", "nat_only"])
def test_a_datetime_column_with_not_a_time_is_one_datetime_of_n_by_1_texts(values):
    series = pd.Series(stamps(*values))
    got = variable_after_time_column(series)
    assert got == datetime_of_numpy(series.to_numpy())
    texts, dims = tf.date_strings(got)
    assert dims == (len(values), 1) and texts.count("NaT") == values.count(None)


@needs_pandas
@pytest.mark.parametrize("unit", ["s", "ms", "us"])
def test_datetime_and_timedelta_columns_of_any_unit_convert_like_their_nanosecond_equals(unit):
    times = np.array(["2020-01-01T00:00:01", "NaT", "1900-06-30T12:00:00"], dtype="M8[%s]" % unit)
    spans = np.array([1500, "NaT", -1], dtype="m8[%s]" % unit)
    both = {"t0": pd.to_datetime(["2021-01-01"] * 3)}
    got = encode_one(pd.DataFrame({**both, "times": times, "spans": spans, "whole": times[[0, 2, 0]]}))
    want = encode_one(pd.DataFrame({**both, "times": times.astype("M8[ns]"), "spans": spans.astype("m8[ns]"),
                                    "whole": times[[0, 2, 0]].astype("M8[ns]")}))
    assert got == want


@needs_pandas
def test_a_zoned_column_after_the_time_column_is_a_datetime_per_row_with_its_zone():
    # zoneinfo zones, which the datetime converter takes in every pandas (pandas 1.5 makes pytz ones of names)
    zoned = pd.Series(pd.to_datetime(["2020-07-01 12:00", "2020-12-01 12:00"]).tz_localize(BERLIN))
    assert variable_after_time_column(zoned) == w.cell(
        [w.datetime(2020, 7, 1, 12, 0, 0.0, "Europe/Berlin"), w.datetime(2020, 12, 1, 12, 0, 0.0, "Europe/Berlin")],
        dims=(2, 1))


# ---- the row index -----------------------------------------------------------------------------------

INDEXES = {
    "range_from_1": (lambda: pd.RangeIndex(1, 4), tf.column("int64", [1, 2, 3])),
    "range_by_2": (lambda: pd.RangeIndex(0, 6, 2), tf.column("int64", [0, 2, 4])),
    "integers": (lambda: pd.Index([7, 0, 1]), tf.column("int64", [7, 0, 1])),
    "texts": (lambda: pd.Index(["r1", "r2", "r3"], name="key"), tf.strings(["r1", "r2", "r3"])),
}


@needs_pandas
@pytest.mark.parametrize("make, want", INDEXES.values(), ids=INDEXES.keys())
def test_an_index_other_than_the_default_range_is_the_leading_variable(make, want):
    frame = pd.DataFrame({"x": [1.0, 2.0, 3.0]}, index=make())
    index, columns = frame.index, frame.columns
    got = encode_one(frame)
    (name,) = [n for n in frame.reset_index().columns if n != "x"]
    assert tf.variables(got) == [(name, want), ("x", tf.column("double", [1.0, 2.0, 3.0]))]
    assert frame.index is index and frame.columns is columns and list(frame.columns) == ["x"]


@needs_pandas
def test_a_multi_index_is_one_leading_variable_per_level():
    index = pd.MultiIndex.from_tuples([("a", 1), ("b", 2)], names=["k", None])
    got = encode_one(pd.DataFrame({"x": [1.0, 2.0]}, index=index))
    assert tf.variables(got) == [("k", tf.strings(["a", "b"])), ("level_1", tf.column("int64", [1, 2])),
                                 ("x", tf.column("double", [1.0, 2.0]))]


@needs_pandas
@pytest.mark.parametrize("name", [None, "r"], ids=["unnamed", "named"])
def test_the_default_range_index_is_dropped(name):
    frame = pd.DataFrame({"x": [1, 2]}, index=pd.RangeIndex(0, 2, 1, name=name))
    assert encode_one(frame) == tf.table([("x", tf.column("int64", [1, 2]))], nrows=2)


# ---- the labels --------------------------------------------------------------------------------------

@needs_pandas
def test_labels_become_the_text_of_their_str():
    frame = pd.DataFrame([[1, 2, 3, 4, 5, 6, 7]], columns=[5, 1.5, ("a", 1), "\u00e9\U0001F600", "", 1, True])
    assert names_of(encode_one(frame)) == ["5", "1.5", "('a', 1)", "\u00e9\U0001F600", "", "1", "True"]


@needs_pandas
def test_multi_index_labels_become_the_text_of_their_str():
    columns = pd.MultiIndex.from_tuples([("a", "x"), ("a", "y")])
    assert names_of(encode_one(pd.DataFrame([[1, 2]], columns=columns))) == ["('a', 'x')", "('a', 'y')"]


RELABELLED = {
    "repeated": (["a", "b", "a"], ["a_1", "b", "a_2"]),
    "numbers": ([0, 0], ["0_1", "0_2"]),
    "number_and_text": ([1, "1"], ["1_1", "1_2"]),
    "a_counter_skips_a_label_in_use": (["a", "a", "a_2"], ["a_1", "a_3", "a_2"]),
    "new_labels_stay_unique": (["a", "a", "a_1", "a_1"], ["a_2", "a_3", "a_1_1", "a_1_2"]),
    "whole_text_compared": (["\u00e9", "\u00e9"], ["\u00e9_1", "\u00e9_2"]),
    "no_low_byte_narrowing": (["\u0121", "!"], ["\u0121", "!"]),
    "astral": (["\U0001F600", "\U0001F600"], ["\U0001F600_1", "\U0001F600_2"]),
}


@needs_pandas
@pytest.mark.parametrize("labels, want", RELABELLED.values(), ids=RELABELLED.keys())
def test_repeated_labels_get_unique_new_labels_which_the_frame_is_given(labels, want):
    frame = pd.DataFrame([list(range(len(labels)))], columns=labels)
    got = encode_one(frame)
    # Each variable holds its own column: columns are read by position.
    assert tf.variables(got) == [(name, w.int64([i], dims=(1, 1))) for i, name in enumerate(want)]
    assert list(frame.columns) == (want if want != labels else labels)


@needs_pandas
def test_a_frame_without_repeated_labels_keeps_its_columns_object():
    frame = pd.DataFrame({"a": [1], "b": [2]})
    columns = frame.columns
    encode_one(frame)
    assert frame.columns is columns


@needs_pandas
def test_a_frame_with_another_index_keeps_its_repeated_labels():
    frame = pd.DataFrame([[1, 2]], columns=["a", "a"], index=["r"])
    assert names_of(encode_one(frame)) == ["index", "a_1", "a_2"]
    assert list(frame.columns) == ["a", "a"]


class Unprintable:
    def __str__(self):
        raise ValueError("no text for this label")


@needs_pandas
@pytest.mark.parametrize("label, error", [(Unprintable(), ValueError), ("\ud800", UnicodeEncodeError)],
                         ids=["str_raises", "lone_surrogate"])
def test_a_label_without_text_fails_before_any_column_is_read(label, error):
    # The other column would be refused (a date has no converter): the label's error comes first.
    frame = pd.DataFrame({"x": [dt.date(2020, 1, 1)], label: [1.0]})
    with pytest.raises(error):
        encode_one(frame)


# ---- refusals ----------------------------------------------------------------------------------------

REFUSED_COLUMNS = {
    "dates": (lambda: [dt.date(2020, 1, 1)], TypeError,
              "^conversion of Python data type 'datetime.date' to ORVANE not supported$"),
    "mixed_with_a_gap": (lambda: [1, "a", None], TypeError, UNSUPPORTED_COLUMN % "NoneType"),
    "mixed_with_na": (lambda: ["a", 1, pd.NA], TypeError, UNSUPPORTED_COLUMN % "NAType"),
    "byte_strings_with_a_gap": (lambda: [b"ab", None], TypeError, UNSUPPORTED_COLUMN % "NoneType"),
    "lists_with_a_gap": (lambda: [None, [1]], TypeError, UNSUPPORTED_COLUMN % "NoneType"),
    "first_value_not_convertible": (lambda: [[1, None], [2]], TypeError, "^passing 'None' to ORVANE not supported$"),
    "later_value_not_convertible": (lambda: [[2], [1, None]], TypeError, UNSUPPORTED_COLUMN % "list"),
    "int_beyond_64_bits": (lambda: [1, 2**64], TypeError, UNSUPPORTED_COLUMN % "int"),
    "int_beyond_64_bits_first": (lambda: [2**64, 1], OverflowError, None),
}


@needs_pandas
@pytest.mark.parametrize("values, error, text", REFUSED_COLUMNS.values(), ids=REFUSED_COLUMNS.keys())
def test_columns_that_cannot_be_converted_are_refused(values, error, text):
    with pytest.raises(error, match=text):
        variable_of(pd.Series(values(), dtype=object))


@needs_pandas
def test_a_numpy_dtype_the_engine_has_no_kind_for_is_refused():
    with pytest.raises(TypeError):
        variable_of(pd.Series(np.array([1.0, 2.0], dtype="float16")))


@needs_pandas
def test_a_zoned_datetime_column_with_not_a_time_is_refused_at_its_gap():
    zoned = pd.Series(pd.to_datetime(["2020-01-01", None]).tz_localize(BERLIN))
    with pytest.raises(TypeError, match=UNSUPPORTED_COLUMN % "NaTType"):
        variable_after_time_column(zoned)


@needs_pandas
@pytest.mark.parametrize("zone", ["UTC", "Europe/Berlin"])
def test_a_zoned_time_column_cannot_become_row_times(zone):
    zoned = pd.to_datetime(["2020-01-01"]).tz_localize(zone)
    with pytest.raises(TypeError, match=ZONED_TIMES):
        encode_one(pd.DataFrame({"x": [1.0], "t": zoned}))
    with pytest.raises(TypeError, match=ZONED_TIMES):
        encode_one(pd.DataFrame({"x": [1.0]}, index=zoned))


@needs_pandas
def test_a_failing_reset_index_is_reported_as_such():
    frame = pd.DataFrame({"a": [1]}, index=pd.Index([5], name="a"))  # the index cannot become column "a"
    with pytest.raises(AttributeError, match="^unable to call method 'reset_index'$"):
        encode_one(frame)


def look_alike(**attributes):
    """An object that the factory takes for a DataFrame (its key is "pandas.DataFrame")."""
    return type("DataFrame", (), {"__module__": "pandas", **attributes})()


@needs_pandas
@pytest.mark.parametrize("missing", ["index", "columns", "empty", "dtypes"])
def test_a_look_alike_frame_missing_an_attribute_is_refused(missing):
    attributes = {"index": pd.RangeIndex(0, 1), "columns": ["a"], "empty": True, "dtypes": []}
    assert encode_one(look_alike(**attributes)) == tf.table([], nrows=0)
    del attributes[missing]
    with pytest.raises(AttributeError, match="^unable to retrieve attribute '%s'$" % missing):
        encode_one(look_alike(**attributes))


@needs_pandas
def test_a_frame_that_refuses_its_new_labels_fails():
    frame = look_alike(index=pd.RangeIndex(0, 1), columns=property(lambda self: ["a", "a"]), empty=True, dtypes=[])
    with pytest.raises(AttributeError):
        encode_one(frame)


def test_without_pandas_a_frame_is_refused_with_import_error():
    code = textwrap.dedent("""
        import sys
        sys.modules["pandas"] = None
        import tandrel
        frame = type("DataFrame", (), {"__module__": "pandas"})()
        try:
            tandrel.py_to_serialized_str((frame,))
        except ImportError as error:
            print(type(error).__name__, error)
    """)
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert run.stdout.strip() == "ImportError failed to import module 'pandas'"


# ---- the caller's frame --------------------------------------------------------------------------------

CONTAINERS = {
    "list": (lambda frame: [frame], lambda got: got.elements[0]),
    "tuple": (lambda frame: (frame,), lambda got: got.elements[0]),
    "dict": (lambda frame: {"f": frame}, lambda got: got.fields[0]["f"]),
}


@needs_pandas
@pytest.mark.parametrize("wrap, unwrap", CONTAINERS.values(), ids=CONTAINERS.keys())
def test_a_frame_inside_a_container_becomes_the_same_table(wrap, unwrap):
    frame = pd.DataFrame({"t": pd.to_datetime(["2020-01-01"]), "x": ["a"]})
    assert unwrap(encode_one(wrap(frame))) == encode_one(frame)


@needs_pandas
def test_a_table_sent_straight_back_is_the_frame_again():
    """Both ways read one layout: what the engine receives comes back as the frame it was made of."""
    frame = pd.DataFrame({"x": [1.5, 2.5, 3.0], "i": np.array([1, 2, 3], dtype="int32"), "b": [True, False, True],
                          "s": ["a", None, "c"], "c": pd.Categorical(["lo", None, "hi"]), "m": [1, "x", 2.5]})
    back = round_trip(frame)
    pd.testing.assert_frame_equal(back[["x", "i", "b"]], frame[["x", "i", "b"]])
    assert list(back["s"]) == ["a", "", "c"] and list(back["m"]) == [1, "x", 2.5]
    assert back["c"].isna().tolist() == [False, True, False]
    assert [back["c"][0], back["c"][2]] == ["lo", "hi"]


def copy_on_write():
    """pandas' copy-on-write mode: an option before pandas 3, always on since."""
    if int(pd.__version__.split(".")[0]) >= 3:
        return contextlib.nullcontext()
    return pd.option_context("mode.copy_on_write", True)


@needs_pandas
def test_conversion_never_changes_the_callers_data_under_copy_on_write():
    with copy_on_write():
        parent = pd.DataFrame([[1.0, "x", None], [None, None, 2]], columns=["a", "a", "b"])
        child = parent[["a", "b"]]
        before = parent.copy(deep=True)
        assert names_of(encode_one(child)) == ["a_1", "a_2", "b"]
        pd.testing.assert_frame_equal(parent, before)
        assert list(child.columns) == ["a_1", "a_2", "b"]
        pd.testing.assert_frame_equal(child.set_axis(["a", "a", "b"], axis=1), before)


@needs_pandas
def test_a_frame_holding_itself_ends_in_recursion_error():
    frame = pd.DataFrame({"a": [0]}, dtype=object)
    frame.iat[0, 0] = frame
    with pytest.raises(RecursionError):
        encode_one(frame)


def mixed_frame():
    return pd.DataFrame({
        "when": pd.to_datetime(["2020-01-01", None, "2020-01-03"]),
        "n": [1.5, 2.5, 3.5],
        "i": pd.Series([1, None, 3], dtype="Int64"),
        "s": ["a", None, "c"],
        "c": pd.Categorical(["lo", None, "hi"]),
        "d": pd.to_timedelta(["1s", None, "3s"]),
        "o": [[1], {"k": 2.0}, b"x"],
        "z": pd.to_datetime(["2020-01-01"] * 3).tz_localize(BERLIN),
    }, index=["r1", "r2", "r3"])


@needs_pandas
def test_conversions_of_a_mixed_frame_leave_no_references_or_memory_behind(leak_check):
    frame = mixed_frame()
    refused = [
        (pd.DataFrame({"x": [1, "a", None]}), TypeError),
        (pd.DataFrame({"c": pd.Categorical(["c%03d" % i for i in range(256)])}), ValueError),
        (pd.DataFrame({"c": pd.Categorical([1, 2])}), ValueError),
        (pd.DataFrame({"a": [1]}, index=pd.Index([5], name="a")), AttributeError),
        (pd.DataFrame({"t": pd.to_datetime(["2020-01-01"]).tz_localize(BERLIN)}), TypeError),
    ]

    def cycle():
        encode_one(frame)
        for bad, error in refused:
            with pytest.raises(error):
                encode_one(bad)

    probes = (frame, frame.columns, pd.NA, pd.NaT) + tuple(bad for bad, _ in refused)
    leak_check(cycle, probes=probes, warmup=100, rounds=1500)
