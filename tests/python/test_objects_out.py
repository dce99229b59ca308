"""Value objects and handle references through serialized_str_to_py: which classes become an
orvane.object proxy, which become None, and that a proxy holds its array unchanged."""
import math
import os
import subprocess
import sys
import textwrap

import pytest

import orvane
import tandrel
import wirefixture as w
from calls import decode, decode_field, decode_one, encode_one


def alone(array):
    return decode_one(array)


def in_cell(array):
    return decode_one(w.cell([array]))[0]


def in_struct(array):
    return decode_field(array)


POSITIONS = [alone, in_cell, in_struct]


def things(dims, cls="pkg.Thing"):
    """Objects of cls, each with its own column-major position as a double property."""
    count = 1
    for d in dims:
        count *= d
    return w.value_object(cls, [{"x": w.double(float(i))} for i in range(count)], dims=dims)


EVERY_KIND = {
    "double": w.double([1.5, math.nan, -0.0, math.inf], (2, 2)),
    "single": w.single(2.5),
    "int8": w.int8([-128, 127]),
    "uint64": w.uint64(2**64 - 1),
    "complex": w.complex_double([1 + 2j, -3j]),
    "logical": w.logical([True, False]),
    "char": w.char("h\u00e9llo"),
    "char_matrix": w.char("abcd", (2, 2)),
    "string": w.string(["a", None, ""]),
    "cell": w.cell([w.double(1), w.cell([w.char("in")])]),
    "struct": w.struct([{"f": w.double(1)}, {"f": w.double(2)}]),
    "object": w.value_object("pkg.Inner", {"z": w.string("deep")}, array_props={"Meta": w.char("m")}),
    "handle": w.handle("pkg.Handle", [1, 2**64 - 1]),
    "enum": w.enum("pkg.Colour", ["red", "green"]),
    "sparse": w.sparse((2, 2), {(1, 0): 3.0}),
    "empty": w.double([], (0, 0)),
}

PROXIES = {
    "1x1": things((1, 1)),
    "2x3": things((2, 3)),
    "2x2": things((2, 2)),
    "2x2x2": things((2, 2, 2)),
    "every_kind": w.value_object("pkg.Thing", [EVERY_KIND, {}], dims=(2, 1),
                                 array_props={"Units": w.char("m"), "Scale": w.double(2.0)}),
    "external_dims": w.value_object("pkg.Series", {"data": w.double([1, 2, 3])}, external_dims=(1, 3),
                                    array_props={"Format": w.char("f")}),
    "Missing": things((1, 2), "Missing"),
    "missing_blank": things((1, 1), "missing "),
    "Datetime": things((1, 1), "Datetime"),
    "Dictionary": things((2, 1), "Dictionary"),
    "non_ascii": things((1, 2), "pkg.Gr\u00f6\u00dfe"),
    "empty_class": things((1, 1), ""),
    "handles": w.handle("pkg.Handle", [1, 2, 3, 4, 5, 6], (3, 2)),
    "handle_missing": w.handle("missing", [7]),
    "handle_dictionary": w.handle("dictionary", [8, 9]),
    "handle_datetime": w.handle("datetime", [10]),
}


@pytest.mark.parametrize("position", POSITIONS)
@pytest.mark.parametrize("array", PROXIES.values(), ids=PROXIES.keys())
def test_objects_without_a_python_form_come_back_as_proxies_holding_the_array(array, position):
    proxy = position(array)
    assert type(proxy) is orvane.object
    assert proxy.size == array.dims
    assert len(proxy) == array.dims[0]
    assert encode_one(proxy) == array


# Tables need numpy and pandas: without either they come back as proxies and pass back unchanged.
WITHOUT_LIBRARIES = textwrap.dedent("""
    import sys
    for name in sys.argv[1:]:
        sys.modules[name] = None
    import orvane, tandrel, tablefixture as t, wirefixture as w
    arrays = [t.table({"x": t.column("double", [1, 2])}, rownames=["a", "b"]),
              t.timetable(t.datetimes(["2024-01-01", "2024-01-02"]), {"x": t.column("double", [1, 2])})]
    for array in arrays:
        proxy = tandrel.serialized_str_to_py(w.result([array]))[0]
        assert type(proxy) is orvane.object, proxy
        assert w.decode_params(tandrel.py_to_serialized_str((proxy,)))[1] == [array]
    print("ok")
""")


@pytest.mark.parametrize("blocked", [["pandas"], ["numpy"], ["numpy", "pandas"]], ids="_".join)
def test_without_numpy_or_pandas_tables_come_back_as_proxies(blocked):
    process = subprocess.run([sys.executable, "-c", WITHOUT_LIBRARIES, *blocked], capture_output=True, text=True,
                             env=dict(os.environ), timeout=60)
    assert process.returncode == 0, process.stderr
    assert process.stdout.strip() == "ok"


MISSING = {
    "1x1": w.value_object("missing"),
    "1x3": things((1, 3), "missing"),
    "2x2_with_properties": w.value_object("missing", [{"a": w.double(1)}, {"b": w.char("x")}, {}, {}],
                                          dims=(2, 2), array_props={"P": w.double(3)}),
}


@pytest.mark.parametrize("position", POSITIONS)
@pytest.mark.parametrize("array", MISSING.values(), ids=MISSING.keys())
def test_missing_objects_come_back_as_none(array, position):
    assert position(array) is None


def test_missing_without_elements_is_none_where_the_maps_decide():
    assert decode_field(w.value_object("missing", [], dims=(0, 0))) is None


HUGE = w.value_object("pkg.Thing", [], dims=(0, 2**33))


def test_an_object_array_without_elements():
    proxy = decode_field(HUGE)
    assert proxy.size == (0, 8589934592)
    assert len(proxy) == 0
    assert list(proxy) == []
    assert encode_one(proxy) == HUGE
    # As an output or a cell element an array without elements is [], whatever its kind.
    assert decode_one(HUGE) == []
    assert decode_one(w.cell([HUGE, w.handle("pkg.H", [], (0, 1))])) == [[], []]


def test_a_dimension_beyond_a_c_long_is_kept_whole():
    array = w.value_object("pkg.Thing", [], dims=(2**63, 0))
    proxy = decode_field(array)
    assert proxy.size == (2**63, 0)
    with pytest.raises(OverflowError,
                       match="^length of 'orvane.object' object does not fit in an index-sized integer$"):
        len(proxy)
    assert proxy[0].size == (0,)
    assert encode_one(proxy) == array


SPARSE = "conversion of ORVANE sparse array to Python not supported"


@pytest.mark.parametrize("make", [
    lambda a, s: decode(a, s),
    lambda a, s: decode(s, a),
    lambda a, s: decode_one(w.cell([a, s])),
    lambda a, s: decode_one(w.struct({"a": a, "s": s})),
], ids=["output_after", "output_before", "cell", "struct"])
@pytest.mark.parametrize("array", [PROXIES["2x2"], PROXIES["handles"], MISSING["1x1"]],
                         ids=["object", "handle", "missing"])
def test_a_sparse_array_beside_objects_is_refused(array, make):
    with pytest.raises(TypeError, match="^%s$" % SPARSE):
        make(array, w.sparse((2, 2), {(0, 1): 1.0}))


def test_decoding_proxies_leaves_nothing_behind(leak_check):
    result = w.result([PROXIES["every_kind"], PROXIES["handles"], MISSING["1x3"],
                       w.cell([PROXIES["2x2"], w.sparse((1, 1), {(0, 0): 1.0})])])
    outputs = w.result([PROXIES["every_kind"], PROXIES["handles"], MISSING["1x3"]])

    def cycle():
        tandrel.serialized_str_to_py(outputs)
        try:
            tandrel.serialized_str_to_py(result)
        except TypeError:
            pass

    leak_check(cycle, probes=(result, outputs), rounds=3000)
