"""Engine "table" and "timetable" value objects through serialized_str_to_py as pandas DataFrames:
variable kinds, cells, categoricals, dates and times, split variables, unique names, nested tables,
row names and row times, refusals, and no leaks.

Where pandas versions make different dtypes of the same data (pandas 3 infers its str dtype for
texts), the expected frame is built by the running pandas from the same numpy data."""
import datetime as dt
import math
import zoneinfo

import pytest

import orvane
import tandrel
import tablefixture as t
import wirefixture as w
from calls import decode, decode_field, decode_one
from conftest import HAVE_PANDAS, needs_pandas

pytestmark = needs_pandas

if HAVE_PANDAS:
    import numpy as np
    import pandas as pd

BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")
NAN = math.nan


def frame_of(variables, **options):
    frame = decode_one(t.table(variables, **options))
    assert type(frame) is pd.DataFrame
    return frame


def expect(frame, columns, index=None):
    """The frame equals what pandas makes of the columns (name -> numpy data or pandas object)."""
    expected = pd.DataFrame(columns)
    if index is not None:
        expected.index = index
    pd.testing.assert_frame_equal(frame, expected)


def raises(error, text):
    return pytest.raises(error, match="^%s$" % text.replace("(", r"\(").replace(")", r"\)").replace(".", r"\."))


# ---- numeric and logical variables ---------------------------------------------------------------

NUMERIC = [
    ("double", [1.5, NAN, -0.0, math.inf], "float64"),
    ("single", [0.5, -2.25], "float32"),
    ("int8", [-128, 127], "int8"),
    ("uint8", [0, 255], "uint8"),
    ("int16", [-32768, 7], "int16"),
    ("uint16", [65535, 1], "uint16"),
    ("int32", [-2**31, 2**31 - 1], "int32"),
    ("uint32", [2**32 - 1, 0], "uint32"),
    ("int64", [-2**63, 2**63 - 1], "int64"),
    ("uint64", [2**64 - 1, 1], "uint64"),
    ("logical", [True, False, True], "bool"),
    ("complex_double", [1 + 2j, -3j], "complex128"),
    ("complex_single", [0.5 - 1j, 2], "complex64"),
    # numpy has no complex integers: they come as the complex128 of their parts.
    ("complex_int8", [3 - 4j, -128 + 127j], "complex128"),
    ("complex_uint64", [2**53 + 2j, 5], "complex128"),
]


@pytest.mark.parametrize("kind, values, dtype", NUMERIC, ids=[k for k, _, _ in NUMERIC])
def test_numeric_and_logical_variables_are_columns_of_their_dtype(kind, values, dtype):
    frame = frame_of({"v": t.column(kind, values), "one": t.column(kind, values[:1] * len(values))})
    column = frame["v"].to_numpy()
    assert column.dtype == np.dtype(dtype)
    # Bit for bit: NaN, -0.0 and the extremes of 64 bits come through unchanged.
    assert column.tobytes() == np.array(values, dtype=dtype).tobytes()
    assert isinstance(frame.index, pd.RangeIndex) and len(frame) == len(values)


def test_the_frame_holds_its_own_data():
    result = w.result([t.table({"x": t.column("double", [1, 2, 3]), "i": t.column("int64", [4, 5, 6])})])
    (frame,) = tandrel.serialized_str_to_py(result)
    frame.loc[0, "x"] = 9.5
    frame.loc[2, "i"] = -1
    assert frame["x"].tolist() == [9.5, 2.0, 3.0] and frame["i"].tolist() == [4, 5, -1]
    (again,) = tandrel.serialized_str_to_py(result)
    assert again["x"].tolist() == [1.0, 2.0, 3.0] and again["i"].tolist() == [4, 5, 6]


def test_a_table_of_one_row_and_of_no_rows():
    expect(frame_of({"x": w.double(2.5), "b": w.logical(True)}), {"x": np.array([2.5]), "b": np.array([True])})
    empty = frame_of({"x": w.double([], (0, 1)), "s": w.string([], (0, 1)), "c": w.cell([], (0, 1))})
    assert empty.shape == (0, 3) and list(empty.columns) == ["x", "s", "c"]
    assert empty["x"].dtype == np.dtype("float64")


def test_the_mixed_table_of_numbers_texts_and_logicals():
    frame = frame_of({"x": t.column("double", [1, 2, 3]), "s": t.strings(["a", None, "c"]),
                      "b": t.column("logical", [True, False, True])})
    expect(frame, {"x": np.array([1.0, 2.0, 3.0]), "s": np.array(["a", None, "c"], dtype=object),
                   "b": np.array([True, False, True])})
    assert frame["s"].isna().tolist() == [False, True, False]


# ---- texts, structs and categoricals -------------------------------------------------------------

def test_strings_chars_and_structs():
    frame = frame_of({"s": t.strings(["", "h\u00e9", "x"]), "c": t.chars("ab\u20ac"),
                      "r": w.struct([{"a": w.double(1)}, {"a": w.double(2)}, {"a": w.double(3)}], (3, 1))})
    expect(frame, {"s": np.array(["", "h\u00e9", "x"]), "c": np.array(["a", "b", "\u20ac"]),
                   "r": np.array([{"a": 1.0}, {"a": 2.0}, {"a": 3.0}], dtype=object)})


@pytest.mark.parametrize("names, codes, texts", [
    (["lo", "hi"], [2, 0, 1], ["hi", None, "lo"]),
    (["", "b"], [1, 2, 2, 0], [None, "b", "b", None]),
    (["only"], [1], ["only"]),
    # A category no code uses is no category of the frame's column.
    (["a", "b", "unused"], [2, 2, 1], ["b", "b", "a"]),
], ids=["codes_and_undefined", "empty_name_is_na", "one_row", "unused_name"])
def test_categoricals_are_pandas_categoricals_of_their_texts(names, codes, texts):
    frame = frame_of({"c": t.categorical(names, codes)})
    want = pd.Categorical([pd.NA if text is None else text for text in texts])
    pd.testing.assert_series_equal(frame["c"], pd.Series(want, name="c"))


# ---- cells ---------------------------------------------------------------------------------------

def test_a_cell_of_one_value_per_row_is_one_numpy_column():
    frame = frame_of({
        "mixed": t.cells([w.double(1.5), w.char("a"), w.double(2)]),
        "numbers": t.cells([w.double(1.0), w.int64(2), w.double(3.5)]),
        "texts": t.cells([w.char("a"), w.char("bc"), w.string("d")]),
        "empty": t.cells([w.char(""), w.char("x"), w.char("")]),
    })
    # numpy would make texts of 1.5, "a", 2: the items stay themselves.
    assert frame["mixed"].dtype == np.dtype(object) and frame["mixed"].tolist() == [1.5, "a", 2.0]
    assert type(frame["mixed"][0]) is float
    assert frame["numbers"].dtype == np.dtype("float64") and frame["numbers"].tolist() == [1.0, 2.0, 3.5]
    expect(frame[["texts", "empty"]], {"texts": np.array(["a", "bc", "d"]), "empty": np.array(["", "x", ""])})


def test_cells_of_unequal_entries_are_list_columns():
    frame = frame_of({
        "shapes": t.cells([w.double([1, 2]), w.double([1, 2, 3]), w.double([4, 5, 6])]),
        "kinds": t.cells([w.double([1, 2]), w.int8([1, 2]), w.double([3, 4])]),
        "nested": t.cells([w.cell([w.double(1)]), w.cell([w.char("x")]), w.cell([])]),
    })
    assert frame["shapes"].dtype == np.dtype(object)
    assert [type(v) for v in frame["shapes"]] == [orvane.double] * 3
    assert [v.tolist() for v in frame["shapes"]] == [[[1.0, 2.0]], [[1.0, 2.0, 3.0]], [[4.0, 5.0, 6.0]]]
    assert type(frame["kinds"][1]) is orvane.int8
    assert frame["nested"].tolist() == [[1.0], ["x"], []]


def test_a_cell_of_equal_entries_is_split_with_each_entry_s_shape():
    frame = frame_of({
        "p": t.cells([w.double([1, 2, 3]), w.double([4, 5, 6])]),
        # Each 2-by-2 entry stacks as it is: its rows in order, so (0, 0), (0, 1), (1, 0), (1, 1).
        "m": t.cells([w.int16([1, 2, 3, 4], (2, 2)), w.int16([5, 6, 7, 8], (2, 2))]),
        "s": t.cells([w.string(["a", "b"]), w.string(["c", None])]),
    })
    assert list(frame.columns) == ["p_1", "p_2", "p_3", "m_1", "m_2", "m_3", "m_4", "s_1", "s_2"]
    assert frame[["p_1", "p_2", "p_3"]].to_numpy().tolist() == [[1, 2, 3], [4, 5, 6]]
    assert frame[["m_1", "m_2", "m_3", "m_4"]].to_numpy().tolist() == [[1, 3, 2, 4], [5, 7, 6, 8]]
    assert frame["m_1"].dtype == np.dtype("int16")
    assert frame["s_1"].tolist() == ["a", "c"] and frame["s_2"].tolist()[0] == "b" and pd.isna(frame["s_2"][1])


def test_a_one_row_cell_of_equal_entries_is_split_in_cell_order():
    frame = frame_of({"p": w.cell([w.double([1, 2]), w.double([3, 4])], (1, 2))})
    assert list(frame.columns) == ["p_1", "p_2", "p_3", "p_4"] and frame.to_numpy().tolist() == [[1, 2, 3, 4]]


def test_split_cells_of_mixed_items_keep_their_items():
    frame = frame_of({"m": w.cell([w.double(1.5), w.char("a"), w.int8(2)], (1, 3)),
                      "n": w.cell([w.cell([w.double(1.5), w.char("a")]), w.cell([w.double(2), w.char("b")])],
                                  (1, 2))})
    assert list(frame.columns) == ["m_1", "m_2", "m_3", "n_1", "n_2", "n_3", "n_4"]
    assert frame.iloc[0].tolist() == [1.5, "a", 2, 1.5, "a", 2.0, "b"]
    assert [type(v) for v in frame.iloc[0]] == [float, str, int, float, str, float, str]


def test_cell_entries_without_values_are_a_list_column_or_refused():
    frame = frame_of({"e": t.cells([w.double([], (0, 0))] * 3)})
    assert [v.size for v in frame["e"]] == [(0, 0)] * 3
    with raises(TypeError, "unable to flatten multidimensional array"):
        frame_of({"e": w.cell([w.double([], (0, 0))] * 6, (3, 2))})


# ---- dates and times -----------------------------------------------------------------------------

def test_one_row_dates_and_times_keep_their_zone_and_not_a_time():
    frame = frame_of({"d": w.datetime(2024, 2, 29, 13, 5, 7.25, "Europe/Berlin"),
                      "nat": w.datetime(NAN, 1, 1, 0, 0, 0.0, kind="double"),
                      "u": w.duration(1500.0), "none": w.duration(NAN)})
    assert frame["d"][0] == pd.Timestamp(dt.datetime(2024, 2, 29, 13, 5, 7, 250000, tzinfo=BERLIN))
    assert str(frame["d"].dt.tz) == "Europe/Berlin"
    assert frame["u"][0] == pd.Timedelta(milliseconds=1500)
    assert pd.isna(frame["nat"][0]) and pd.isna(frame["none"][0])


def test_many_rows_of_dates_and_times_are_numpy_date_time_columns():
    frame = frame_of({"d": t.datetimes(["2024-01-01T10:00:00.123456789", None, "1999-12-31"]),
                      "u": t.durations([1.0, NAN, -2.5])})
    expect(frame, {"d": np.array(["2024-01-01T10:00:00.123456789", "NaT", "1999-12-31"], dtype="datetime64[ns]"),
                   "u": np.array([1, "NaT", -2], dtype="timedelta64[ms]")})


def test_date_and_time_variables_of_several_columns_are_split():
    frame = frame_of({"d": t.datetimes(["2024-01-01", "2024-01-02", None, "2024-01-04"], (2, 2)),
                      "u": w.duration([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], (2, 3))})
    expect(frame, {"d_1": np.array(["2024-01-01", "2024-01-02"], dtype="datetime64[ns]"),
                   "d_2": np.array(["NaT", "2024-01-04"], dtype="datetime64[ns]"),
                   "u_1": np.array([1, 2], dtype="timedelta64[ms]"), "u_2": np.array([3, 4], dtype="timedelta64[ms]"),
                   "u_3": np.array([5, 6], dtype="timedelta64[ms]")})


# ---- variables of several columns ----------------------------------------------------------------

def test_matrix_variables_split_by_column_with_their_dtype():
    frame = frame_of({"v": w.double(list(range(8)), (4, 2)), "i": w.int16([1, 2, 3, 4, 5, 6, 7, 8], (4, 2))})
    expect(frame, {"v_1": np.array([0.0, 1, 2, 3]), "v_2": np.array([4.0, 5, 6, 7]),
                   "i_1": np.array([1, 2, 3, 4], dtype="int16"), "i_2": np.array([5, 6, 7, 8], dtype="int16")})
    small = frame_of({"b": w.logical([True, False, False, True], (2, 2)), "z": w.complex_int8([1 + 1j, 2, 3, 4j], (2, 2))})
    expect(small, {"b_1": np.array([True, False]), "b_2": np.array([False, True]),
                   "z_1": np.array([1 + 1j, 2]), "z_2": np.array([3, 4j])})


def test_an_r_by_p_by_q_variable_gives_position_j_div_q_j_mod_q_to_column_j_plus_one():
    r, p, q = 2, 2, 3
    # Column-major: the row varies fastest; element (i, a, b) holds 100 i + 10 a + b.
    values = [100 * i + 10 * a + b for b in range(q) for a in range(p) for i in range(r)]
    frame = frame_of({"v": w.int32(values, (r, p, q))})
    assert list(frame.columns) == ["v_%d" % (j + 1) for j in range(p * q)]
    for j in range(p * q):
        assert frame["v_%d" % (j + 1)].tolist() == [100 * i + 10 * (j // q) + j % q for i in range(r)]


def test_variables_of_several_columns_in_a_table_without_rows_give_empty_columns():
    frame = frame_of({"v": w.double([], (0, 2)), "i": w.int8([], (0, 1, 3)), "d": t.datetimes([], (0, 2)),
                      "c": w.cell([], (0, 2))})
    assert list(frame.columns) == ["v_1", "v_2", "i_1", "i_2", "i_3", "d_1", "d_2", "c_1", "c_2"]
    assert len(frame) == 0
    assert [str(frame[c].dtype) for c in ("v_1", "i_3", "d_1")] == ["float64", "int8", "datetime64[ns]"]


# ---- unique names --------------------------------------------------------------------------------

@pytest.mark.parametrize("names, columns", [
    (["a", "a", "a_1"], ["a_2", "a_3", "a_1"]),
    (["a", "a", "a_1", "a_1"], ["a_1", "a_2", "a_1_1", "a_1_2"]),
    (["a", "b", "a"], ["a_1", "b", "a_2"]),
    (["x_1", "y"], ["x_1", "y"]),
    (["a", "a_2", "a"], ["a_1", "a_2", "a_3"]),
], ids=["suffix_taken_by_a_single_name", "repeated_suffixed_names", "all_occurrences_numbered", "single_names_stay",
        "counter_skips_a_single_name"])
def test_repeated_names_get_numbered_keys_and_no_column_is_lost(names, columns):
    frame = frame_of([(name, w.double(float(k))) for k, name in enumerate(names)])
    assert list(frame.columns) == columns
    assert frame.iloc[0].tolist() == [float(k) for k in range(len(names))]


def test_split_columns_take_part_in_the_unique_names():
    frame = frame_of([("a", w.double([1, 2, 3, 4, 5, 6, 7, 8], (4, 2))), ("a_1", t.column("double", [9] * 4))])
    assert list(frame.columns) == ["a_1_1", "a_2", "a_1_2"]
    assert frame.iloc[0].tolist() == [1.0, 5.0, 9.0]


# ---- names keep every character ------------------------------------------------------------------

def test_names_keep_every_character():
    frame = frame_of([("Gr\u00f6\u00dfe", w.double(1)), ("\u540d\u524d", w.double(2)), ("\U0001f600", w.double(3)),
                      ("cut\u0000here", w.double(4)), ("T", t.table({"\u00e9t\u00e9": w.double(5)}))],
                     rownames=["r\u00e9"])
    assert list(frame.columns) == ["Gr\u00f6\u00dfe", "\u540d\u524d", "\U0001f600", "cut", "T_\u00e9t\u00e9"]
    assert list(frame.index) == ["r\u00e9"]
    assert list(frame_of({"c": t.categorical(["\u00fcber", "x\u0000y"], [1, 2])})["c"]) == ["\u00fcber", "x"]


# ---- row names -----------------------------------------------------------------------------------

def test_row_names_are_the_index():
    frame = frame_of({"x": t.column("double", [1, 2, 3])}, rownames=["r1", "r2", "r3"])
    expect(frame, {"x": np.array([1.0, 2, 3])}, index=["r1", "r2", "r3"])
    assert isinstance(frame_of({"x": t.column("double", [1, 2])}).index, pd.RangeIndex)


def test_tables_without_variables_are_frames_without_columns():
    assert decode_one(t.table()).shape == (0, 0)
    frame = decode_one(t.table(rownames=["a", "b", "c"]))
    assert frame.shape == (3, 0) and list(frame.index) == ["a", "b", "c"]


# ---- nested tables -------------------------------------------------------------------------------

def test_nested_tables_and_timetables_are_flattened_one_level():
    frame = frame_of({
        "a": t.column("double", [1, 2]),
        "T": t.table({"x": t.column("int8", [3, 4]), "y": t.strings(["p", "q"])}),
        "R": t.table({"z": t.column("double", [5, 6])}, rownames=["m", "n"]),
        "TT": t.timetable(t.datetimes(["2024-01-01", "2024-01-02"]), {"v": t.column("double", [7, 8])},
                          dim_name="Ignored"),
        "E": t.table(),
    })
    assert list(frame.columns) == ["a", "T_x", "T_y", "R_Row", "R_z", "TT_Row", "TT_v"]
    assert frame["T_x"].dtype == np.dtype("int8") and frame["R_Row"].tolist() == ["m", "n"]
    assert frame["TT_Row"].tolist() == [pd.Timestamp("2024-01-01"), pd.Timestamp("2024-01-02")]
    assert frame["TT_v"].tolist() == [7.0, 8.0]


def test_outer_variables_of_one_name_keep_their_own_columns():
    frame = frame_of([("T", t.table({"x": w.double(1), "y": w.double(2)})), ("T", t.table({"z": w.double(3)})),
                      ("T_x", w.double(4))])
    assert list(frame.columns) == ["T_x_1", "T_y", "T_z", "T_x_2"]
    assert frame.iloc[0].tolist() == [1.0, 2.0, 3.0, 4.0]


@pytest.mark.parametrize("inner, error, text", [
    (t.table({"deep": t.table({"x": w.double(1)})}), TypeError,
     "conversion of this nested ORVANE table is not supported. Use 'splitvars' to flatten it"),
    (t.table({"deep": t.timetable(w.datetime(2024, 1, 1, 0, 0, 0.0), {"x": w.double(1)})}), TypeError,
     "conversion of this nested ORVANE timetable is not supported. Use 'splitvars' to flatten it"),
    (t.timetable(w.value_object("datetime", [], dims=(0, 0)), {"x": w.double(1)}), TypeError,
     "invalid 'RowTimes' index in timetable for conversion to pandas.DataFrame object"),
    (t.timetable(w.double(1.0), {"x": w.double(1)}), TypeError,
     "invalid 'RowTimes' index in timetable for conversion to pandas.DataFrame object"),
    (t.table({"x": w.double(1)}, names=w.cell([w.char("x"), w.char("y")])), ValueError,
     "unable to create pandas.DataFrame object"),
    (t.timetable(w.datetime(2024, 1, 1, 0, 0, 0.0), {"x": w.double(1)}, names=w.cell([])), ValueError,
     "unable to create pandas.DataFrame object"),
], ids=["table_two_deep", "timetable_two_deep", "nested_row_times_empty", "nested_row_times_not_objects",
        "nested_names_and_data_differ", "nested_timetable_names_and_data_differ"])
def test_nested_tables_that_cannot_be_flattened_are_refused(inner, error, text):
    with raises(error, text):
        frame_of({"a": w.double(1), "T": inner})


# ---- timetables ----------------------------------------------------------------------------------

def test_a_timetable_is_indexed_by_its_row_times_named_from_its_dimension_names():
    frame = decode_one(t.timetable(t.datetimes(["2024-01-01", None, "2024-03-01T12:00"]),
                                   {"v": t.column("double", [1, 2, 3]), "m": w.int8([1, 2, 3, 4, 5, 6], (3, 2)),
                                    "N": t.table({"x": t.column("double", [7, 8, 9])})},
                                   dim_name="Zeit\u00e4"))
    expect(frame, {"v": np.array([1.0, 2, 3]), "m_1": np.array([1, 2, 3], dtype="int8"),
                   "m_2": np.array([4, 5, 6], dtype="int8"), "N_x": np.array([7.0, 8, 9])},
           index=pd.DatetimeIndex(np.array(["2024-01-01", "NaT", "2024-03-01T12:00"], dtype="datetime64[ns]"),
                                  name="Zeit\u00e4"))


def test_row_times_of_durations_and_of_one_row():
    spans = decode_one(t.timetable(t.durations([0.0, 1000.0]), {"v": t.column("double", [1, 2])}))
    pd.testing.assert_index_equal(spans.index, pd.Index(np.array([0, 1000], dtype="timedelta64[ms]"), name="Time"))
    one = decode_one(t.timetable(w.datetime(2024, 1, 2, 3, 4, 5.5, "Europe/Berlin"), {"v": w.double(1)}))
    assert list(one.index) == [pd.Timestamp(dt.datetime(2024, 1, 2, 3, 4, 5, 500000, tzinfo=BERLIN))]
    assert one.index.name == "Time" and isinstance(one.index, pd.DatetimeIndex)
    span = decode_one(t.timetable(w.duration(2.0), {"v": w.double(1)}))
    assert isinstance(span.index, pd.TimedeltaIndex) and list(span.index) == [pd.Timedelta(milliseconds=2)]


def test_a_timetable_without_variables_is_its_row_times_alone():
    frame = decode_one(t.timetable(t.datetimes(["2024-01-01", "2024-01-02"])))
    assert frame.shape == (2, 0)
    assert list(frame.index) == [pd.Timestamp("2024-01-01"), pd.Timestamp("2024-01-02")]


ROW_TIMES = "invalid 'RowTimes' index in timetable for conversion to pandas.DataFrame object"


@pytest.mark.parametrize("timetable, error, text", [
    (t.timetable(w.datetime(NAN, 1, 1, 0, 0, 0.0, kind="double"), {"v": w.double(1)}), TypeError, ROW_TIMES),
    (t.timetable(w.duration(NAN), {"v": w.double(1)}), TypeError, ROW_TIMES),
    (t.timetable(w.double([1.0, 2.0], (2, 1)), {"v": t.column("double", [1, 2])}), TypeError, ROW_TIMES),
    (t.timetable(w.value_object("datetime", [], dims=(0, 0)), {"v": w.double(1)}), TypeError, ROW_TIMES),
    (t.timetable(w.value_object("pkg.Clock", {}), {"v": w.double(1)}), TypeError, ROW_TIMES),
    (t.timetable(w.value_object("missing", {}), {"v": w.double(1)}), TypeError, ROW_TIMES),
    (t.timetable(w.datetime(2024, 1, 1, 0, 0, 0.0), {"v": w.double(1)}, dim_names=w.cell([w.char("abcd", (2, 2))])),
     ValueError, "char arrays returned from ORVANE must be 1-by-N or M-by-1"),
    (t.timetable(w.datetime(2024, 1, 1, 0, 0, 0.0), {"v": w.double(1)}, names=w.cell([w.char("v"), w.char("w")])),
     ValueError, "unable to create pandas.DataFrame object"),
], ids=["one_row_not_a_time", "one_row_not_a_duration", "not_objects", "empty", "other_class", "missing_class",
        "dimension_name_unreadable", "names_and_data_differ"])
def test_timetables_whose_row_times_or_names_do_not_fit_are_refused(timetable, error, text):
    with raises(error, text):
        decode_one(timetable)


def test_a_dimension_name_that_is_no_text_fails_with_the_decoder_s_error():
    with pytest.raises(UnicodeDecodeError):
        decode_one(t.timetable(w.datetime(2024, 1, 1, 0, 0, 0.0), {"v": w.double(1)},
                               dim_names=w.cell([w.char("\ud800"), w.char("Variables")])))


def test_row_times_of_another_count_than_the_rows_fail_with_pandas_error():
    with pytest.raises(ValueError, match="[Ll]ength mismatch"):
        decode_one(t.timetable(t.datetimes(["2024-01-01", "2024-01-02"]), {"v": t.column("double", [1, 2, 3])}))


# ---- refusals ------------------------------------------------------------------------------------

UNSUPPORTED = "conversion of ORVANE data type %d to Python not supported"
FRAME = "unable to create pandas.DataFrame object"
FLATTEN = "unable to flatten multidimensional array"

REFUSED = {
    "sparse": ({"v": w.sparse((2, 1), {(0, 0): 1.0})}, TypeError,
               "conversion of ORVANE sparse array to Python not supported"),
    "handle": ({"v": w.handle("pkg.Handle", [1, 2], (2, 1))}, TypeError,
               "custom ORVANE object conversion not supported. Extract the custom ORVANE object's properties and "
               "manually convert each property to an equivalent Python object"),
    "char_matrix": ({"v": w.char("abcdef", (3, 2))}, ValueError,
                    "char arrays returned from ORVANE must be 1-by-N or M-by-1"),
    "dictionary": ({"v": w.dictionary(w.string("k"), w.double(1))}, TypeError, UNSUPPORTED % 27),
    "enumeration": ({"v": w.enum("pkg.Colour", ["red", "green"], (2, 1))}, TypeError, UNSUPPORTED % 29),
    "other_class": ({"v": w.value_object("pkg.Thing", {})}, TypeError,
                    "conversion of ORVANE 'pkg.Thing' array to Python is not supported"),
    "unconvertible_date": ({"v": w.datetime(2024, 1, 1, 0, 0, 0.0, "UTCLeapSeconds")}, TypeError, UNSUPPORTED % 27),
    "text_cell_matrix": ({"v": w.cell([w.char("ab")] * 6, (3, 2))}, TypeError, FLATTEN),
    "string_matrix": ({"v": w.string(["a"] * 6, (3, 2))}, TypeError, FLATTEN),
    "struct_matrix": ({"v": w.struct([{"a": w.double(1)}] * 4, (2, 2))}, TypeError, FLATTEN),
    # No rows: every trailing position would be an empty column the message holds nothing for.
    "no_rows_a_billion_columns": ({"v": w.double([], (0, 10**9))}, TypeError, FLATTEN),
    "no_rows_a_cell_of_a_billion_columns": ({"v": w.cell([], (0, 2**40))}, TypeError, FLATTEN),
    "different_lengths": ({"x": t.column("double", [1, 2, 3]), "y": t.column("double", [1, 2])}, TypeError, FRAME),
    "code_beyond_categories": ({"c": t.categorical(["a", "b"], [1, 3])}, ValueError, FRAME),
    "codes_not_uint8": ({"c": t.categorical(["a", "b"], [1, 2], code_kind="int16")}, ValueError,
                        "An array of kind 8 cannot be viewed as an array of kind 7."),
}


@pytest.mark.parametrize("variables, error, text", REFUSED.values(), ids=REFUSED.keys())
def test_variables_without_a_frame_column_are_refused(variables, error, text):
    with raises(error, text):
        frame_of(variables)


@pytest.mark.parametrize("table", [
    t.table({"x": t.column("double", [1, 2, 3])}, rownames=["r1", "r2"]),
    t.table({"x": t.column("double", [1, 2])}, rownames=["a", "b", "c"]),
], ids=["fewer_row_names", "more_row_names"])
def test_row_names_that_do_not_fit_are_refused(table):
    with raises(TypeError, FRAME):
        decode_one(table)


def test_names_and_variables_of_different_counts_are_refused():
    for names in (w.cell([w.char("x")]), w.cell([w.char("x"), w.char("y"), w.char("z")])):
        with raises(ValueError, FRAME):
            decode_one(t.table({"x": w.double(1), "y": w.double(2)}, names=names))


MALFORMED = {
    "no_row_names": w.value_object("table", {"data": w.cell([w.double(1)]), "varnames": w.cell([w.char("x")])}),
    "data_not_a_cell": w.value_object("table", {"data": w.double(1), "varnames": w.cell([w.char("x")]),
                                                "rownames": w.cell([])}),
    "name_not_chars": t.table({"x": w.double(1)}, names=w.cell([w.string("x")])),
    "row_name_not_chars": w.value_object("table", {"data": w.cell([w.double(1)]), "varnames": w.cell([w.char("x")]),
                                                   "rownames": w.cell([w.double(1)])}),
    "table_without_objects": w.value_object("table", [], dims=(0, 0)),
    "timetable_without_layout": w.value_object("timetable", {}),
    "layout_not_a_struct": w.value_object("timetable", {"__CustomSave": w.double(1)}),
    "no_dimension_names": t.timetable(w.datetime(2024, 1, 1, 0, 0, 0.0), {"v": w.double(1)}, dim_names=w.cell([])),
    "categorical_without_codes": t.table({"c": w.value_object("categorical", {"categoryNames": w.cell([w.char("a")])})}),
    "category_name_not_chars": t.table({"c": w.value_object("categorical", {"categoryNames": w.cell([w.double(1)]),
                                                                            "codes": w.uint8([1])})}),
    "nested_table_without_objects": t.table({"T": w.value_object("table", [], dims=(0, 0))}),
    "kind_without_a_view": t.table({"k": w.opaque(26, (2, 1))}),
}


@pytest.mark.parametrize("array", MALFORMED.values(), ids=MALFORMED.keys())
def test_layouts_the_engine_never_writes_are_refused(array):
    with pytest.raises((ValueError, TypeError)):
        decode_field(array)


# ---- where tables sit ----------------------------------------------------------------------------

def test_tables_inside_cells_and_structs_and_beside_other_outputs():
    table = t.table({"x": t.column("double", [1, 2])})
    timetable = t.timetable(t.datetimes(["2024-01-01", "2024-01-02"]), {"v": t.column("double", [1, 2])})
    first, second, number = decode(table, w.cell([timetable, table]), w.double(3))
    assert type(first) is pd.DataFrame and [type(v) for v in second] == [pd.DataFrame, pd.DataFrame]
    assert number == 3.0
    assert type(decode_field(timetable)) is pd.DataFrame


# ---- no leaks ------------------------------------------------------------------------------------

def rich_table():
    return t.table({
        "x": t.column("double", [1, 2, 3]), "s": t.strings(["a", None, "\u00e9"]), "c": t.chars("abc"),
        "k": t.categorical(["lo", "", "hi"], [1, 2, 0]), "m": w.int16(list(range(6)), (3, 2)),
        "d": t.datetimes(["2024-01-01", None, "2024-01-03"]), "u": t.durations([1.0, NAN, 3.0]),
        "r": w.struct([{"f": w.double(1)}, {"f": w.double(2)}, {"f": w.double(3)}], (3, 1)),
        "p": t.cells([w.double([1, 2])] * 3), "q": t.cells([w.double(1.5), w.char("a"), w.double(2)]),
        "l": t.cells([w.double([1, 2]), w.double(1), w.char("z")]),
        "T": t.table({"y": t.column("double", [4, 5, 6])}, rownames=["a", "b", "c"]),
    }, rownames=["one", "two", "three"])


def test_thousands_of_conversions_leave_nothing_behind(leak_check):
    good = w.result([rich_table(), t.timetable(
        t.datetimes(["2024-01-01", "2024-01-02"]), [("v", t.column("double", [1, 2])), ("v", w.int8([1, 2], (2, 1)))]),
        t.timetable(w.datetime(2024, 1, 1, 0, 0, 0.0, "Europe/Berlin"),
                    {"d": w.datetime(2024, 1, 1, 0, 0, 0.0, "Europe/Berlin"), "n": w.duration(NAN),
                     "t": w.datetime(NAN, 1, 1, 0, 0, 0.0, kind="double")})])
    # Each fails after some columns were made.
    bad = [w.result([t.table({"x": t.column("double", [1, 2]), "s": t.strings(["a", "b"]),
                              "d": w.dictionary(w.string("k"), w.double(1))})]),
           w.result([t.table({"x": t.column("double", [1, 2]), "k": t.categorical(["a"], [1, 2])})]),
           w.result([t.table({"x": t.column("double", [1, 2]), "c": w.cell([w.char("ab")] * 4, (2, 2))})]),
           w.result([t.table({"x": t.column("double", [1, 2]), "y": t.column("double", [1, 2, 3])})]),
           w.result([t.timetable(w.duration(NAN), {"x": w.double(1)})])]
    probes = (good, *bad, pd.NA, pd.NaT, BERLIN)

    def cycle():
        tandrel.serialized_str_to_py(good)
        for data in bad:
            try:
                tandrel.serialized_str_to_py(data)
            except (TypeError, ValueError):
                pass

    leak_check(cycle, probes=probes, warmup=100, rounds=2000)
