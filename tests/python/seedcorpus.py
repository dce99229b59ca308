"""Engine results of every kind, built with the wire fixture: the seeds of the fuzz targets and of
the mutation loop. Run as a script, it writes each seed (and each output as a lone ORVANE_Array)
into the directory it is given.

    python3 seedcorpus.py <directory>
"""
import math
import os
import sys

import tablefixture as t
import wirefixture as w

NAN = math.nan


def _scalars():
    out = []
    for kind in ("double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"):
        low, high = {"double": (-1.5, 1e300), "single": (0.5, -2.25)}.get(kind, (0, 1))
        out.append((kind, w.flat(kind, high)))
        out.append((kind + "_row", w.flat(kind, [low, high, low])))
        out.append((kind + "_matrix", w.flat(kind, [low, high, high, low, low, high], (2, 3))))
    for kind in ("complex_double", "complex_single", "complex_int8", "complex_uint64"):
        out.append((kind, w.flat(kind, [1 + 2j, 3, 4j])))
    out += [
        ("logical", w.logical(True)),
        ("logical_column", w.logical([True, False, True], (3, 1))),
        ("double_special", w.double([NAN, -0.0, math.inf, -math.inf, 5e-324])),
        ("double_empty", w.double([], (0, 0))),
        ("double_0x3", w.double([], (0, 3))),
        ("double_3d", w.double(list(range(12)), (2, 3, 2))),
        ("int64_extremes", w.int64([-2**63, 2**63 - 1])),
        ("uint64_extremes", w.uint64([0, 2**64 - 1])),
    ]
    return out


def _texts():
    return [
        ("char", w.char("text")),
        ("char_empty", w.char("")),
        ("char_matrix", w.char("abcdef", (2, 3))),
        ("char_surrogates", w.char("\U0001F600\ud800x\u00e9")),
        ("string", w.string("one")),
        ("string_missing", w.string(None)),
        ("string_row", w.string(["a", None, "\u20ac", ""])),
        ("string_matrix", w.string(["a", "b", "c", "d"], (2, 2))),
    ]


def _containers():
    deep = w.double(1)
    for _ in range(40):
        deep = w.cell([deep])
    return [
        ("cell", w.cell([w.double(1), w.char("x"), w.string(["y", None])])),
        ("cell_empty", w.cell([], (0, 0))),
        ("cell_matrix", w.cell([w.double(i) for i in range(6)], (3, 2))),
        ("cell_nested", w.cell([w.cell([w.int8(1), w.cell([])]), w.struct({"a": w.double(2)})])),
        ("cell_deep", deep),
        ("struct", w.struct({"a": w.double(1.5), "name": w.char("n"), "inner": w.struct({"b": w.logical(False)})})),
        ("struct_array", w.struct([{"x": w.double(1)}, {"x": w.double(2)}])),
        ("struct_no_elements", w.struct([], (0, 0), field_names=("p", "q"))),
        ("struct_no_fields", w.struct({})),
    ]


def _objects():
    return [
        ("missing", w.value_object("missing")),
        ("missing_array", w.value_object("missing", [{}, {}])),
        ("object", w.value_object("pkg.Thing", {"Value": w.double(3), "Name": w.char("n")})),
        ("object_array", w.value_object("pkg.Thing", [{"Value": w.double(1)}, {"Value": w.double(2)}], dims=(2, 1),
                                        array_props={"Scale": w.double(2)})),
        ("object_external_dims", w.value_object("pkg.Thing", {"Value": w.double(1)}, external_dims=(3, 4))),
        ("object_no_elements", w.value_object("pkg.Thing", [], dims=(0, 0))),
        ("handle", w.handle("pkg.Handle", 7)),
        ("handle_row", w.handle("pkg.Handle", [1, 2, 3])),
        ("enum", w.enum("pkg.Color", ["red", "green"])),
        ("sparse_double", w.sparse((3, 3), {(0, 0): 1.5, (2, 1): -2.0})),
        ("sparse_logical", w.sparse((2, 2), {(1, 1): True}, "logical")),
        ("sparse_complex", w.sparse((2, 3), {(0, 2): 1 + 1j}, "complex_double")),
        ("sparse_single_empty", w.sparse((4, 2), {}, "single")),
        ("opaque_26", w.opaque(26)),
        ("opaque_33", w.opaque(33, (2, 2))),
        ("kind_0", w.empty()),
    ]


def _dates_and_times():
    return [
        ("datetime", w.datetime(2024, 2, 29, 13, 5, 7.25)),
        ("datetime_zone", w.datetime(2024, 1, 1, 0, 0, 0.5, "Europe/Berlin")),
        ("datetime_utc", w.datetime(1999, 12, 31, 23, 59, 59.0, "UTC")),
        ("datetime_offset", w.datetime(2020, 6, 1, 12, 0, 0.0, "+05:30")),
        ("datetime_double_nat", w.datetime(NAN, 1, 1, 0, 0, 0.0, kind="double")),
        ("datetime_no_second", w.datetime(2000, 1, 1, 0, 0)),
        ("datetime_texts", w.datetime_strings(["2024-01-01T10:00:00.123456789", None, "1999-12-31"])),
        ("datetime_texts_matrix", w.datetime_strings(["2024-01-01", "2024-01-02", "2024-01-03", None],
                                                     external_dims=(2, 2), dims=(2, 2))),
        ("duration", w.duration(1500.0)),
        ("duration_nan", w.duration(NAN)),
        ("duration_row", w.duration([1.0, NAN, -2.5, math.inf])),
        ("duration_matrix", w.duration([1.0, 2.0, 3.0, 4.0], (2, 2))),
    ]


def _dictionaries():
    return [
        ("dictionary_typed", w.dictionary(w.string(["a", "b"]), w.double([1, 2]))),
        ("dictionary_cells", w.dictionary(w.cell([w.string("k"), w.double(2)]), w.cell([w.char("v"), w.double(3)]),
                                          key_combined=False, value_combined=False)),
        ("dictionary_empty", w.dictionary(w.string([], (0, 1)), w.double([], (0, 1)))),
        ("dictionary_unconfigured", w.unconfigured_dictionary()),
        ("dictionary_nested", w.dictionary(w.string(["inner"]), w.cell([w.dictionary(w.double([1]), w.double([2]))]),
                                           value_combined=False)),
    ]


def _tables():
    variables = {
        "x": t.column("double", [1, 2, 3]), "i": t.column("int64", [4, 5, 6]),
        "b": t.column("logical", [True, False, True]), "z": t.column("complex_single", [1j, 2, 3]),
        "s": t.strings(["a", None, "c"]), "c": t.chars("ab\u20ac"),
        "r": w.struct([{"a": w.double(1)}, {"a": w.double(2)}, {"a": w.double(3)}], (3, 1)),
        "k": t.categorical(["lo", "hi"], [2, 0, 1]),
        "m": t.cells([w.double(1.5), w.char("a"), w.double(2)]),
        "e": t.cells([w.double([1, 2]), w.double([1, 2, 3]), w.double(4)]),
        "d": t.datetimes(["2024-01-01T10:00:00", None, "1999-12-31"]),
        "u": t.durations([1.0, NAN, -2.5]),
        "v": w.double(list(range(6)), (3, 2)),
    }
    return [
        ("table", t.table(variables)),
        ("table_rownames", t.table({"x": t.column("double", [1, 2])}, rownames=["r1", "r\u00e9"])),
        ("table_no_rows", t.table({"x": w.double([], (0, 1)), "v": w.double([], (0, 3))})),
        ("table_one_row", t.table({"d": w.datetime(2024, 2, 29, 13, 5, 7.25, "Europe/Berlin"),
                                   "u": w.duration(1500.0), "x": w.double(2.5)})),
        ("table_repeated_names", t.table([("a", w.double(1)), ("a", w.double(2)), ("a_1", w.double(3))])),
        ("table_nested", t.table({"T": t.table({"y": t.column("int8", [1, 2])}, rownames=["m", "n"]),
                                  "TT": t.timetable(t.datetimes(["2024-01-01", "2024-01-02"]),
                                                    {"v": t.column("double", [7, 8])}),
                                  "x": t.column("double", [5, 6])})),
        ("table_empty", t.table()),
        ("timetable_dates", t.timetable(t.datetimes(["2024-01-01", None, "2024-03-01T12:00"]),
                                        {"v": t.column("double", [1, 2, 3])})),
        ("timetable_durations", t.timetable(t.durations([0.0, 1000.0]), {"v": t.column("double", [1, 2])})),
        ("timetable_one_row", t.timetable(w.datetime(2024, 1, 2, 3, 4, 5.5, "Europe/Berlin"), {"v": w.double(1)})),
        ("timetable_alone", t.timetable(t.datetimes(["2024-01-01", "2024-01-02"]))),
        ("categorical", t.categorical(["a", "b"], [1, 2, 0])),
    ]


def arrays():
    """(name, description) of one engine output of every kind the module reads."""
    return _scalars() + _texts() + _containers() + _objects() + _dates_and_times() + _dictionaries() + _tables()


def results():
    """(name, ORVANE_Result bytes): each output alone, a few together, errors and empty results."""
    out = [(name, w.result([array])) for name, array in arrays()]
    every = dict(arrays())
    out += [
        ("outputs_mixed", w.result([every["double"], every["char"], every["cell"], every["struct"], every["datetime"]])),
        ("outputs_plain", w.result([w.double(1.5), w.char("a"), w.cell([w.double(1), w.char("b")], (2, 1))])),
        ("outputs_none", w.result([])),
        ("error", w.result([], w.error("went wrong", "pkg:id", [("f.m", "f", 3), ("g.m", None, None)], "report"))),
        ("error_with_outputs", w.result([w.double(1)], w.error("message \xe9", "pkg:other"))),
        ("error_empty", w.result([], w.error())),
    ]
    return out


def write(directory):
    """Every seed result, and every output as a lone ORVANE_Array, as files of the directory."""
    os.makedirs(directory, exist_ok=True)
    for name, data in results():
        with open(os.path.join(directory, "result-" + name), "wb") as f:
            f.write(data)
    for name, array in arrays():
        with open(os.path.join(directory, "array-" + name), "wb") as f:
            f.write(w.to_message(array).SerializeToString())


if __name__ == "__main__":
    write(sys.argv[1])
