"""Cells and structs through serialized_str_to_py, round trips of nested containers, and leaks."""
import gc
import inspect
import sys

import pytest
from hypothesis import given, settings, strategies as st

import orvanemultidimarrayforpython as oxpy
import tandrel
import wirefixture as w
from calls import decode_one as one, decode_field as field
from wirefixture import ORVANEParams_pb2, ORVANEResult_pb2


ELEMENTS = [w.double(1.5), w.char("ab"), w.cell([w.int8(-3)])]


@pytest.mark.parametrize("array, expected", [
    (w.cell(ELEMENTS), [1.5, "ab", [-3]]),
    (w.cell(ELEMENTS, dims=(3, 1)), [1.5, "ab", [-3]]),
    (w.cell([w.double(2.5), w.char(""), w.double([], dims=(0, 0)), w.struct([], dims=(0, 0))]),
     [2.5, [], [], []]),
    (w.cell([w.cell([w.cell([])]), w.struct({"k": w.string("s")})]), [[[]], {"k": "s"}]),
    (w.struct({"b": w.logical(True), "a": w.char("x"), "c": w.cell([])}), {"b": True, "a": "x", "c": []}),
    (w.struct({"n": w.struct({"m": w.cell([w.uint64(2**64 - 1)], dims=(1, 1))})}), {"n": {"m": [2**64 - 1]}}),
    (w.struct({}), {}),
], ids=["row", "column", "empty-elements", "nested", "field-order", "nested-struct", "no-fields"])
def test_cells_and_structs_come_back_as_lists_and_dicts(array, expected):
    value = one(array)
    assert value == expected
    if isinstance(expected, dict):
        assert list(value) == list(expected)


@pytest.mark.parametrize("dims", [(0, 0), (1, 0), (0, 3)])
def test_empty_cell_field_is_an_empty_list(dims):
    assert field(w.cell([], dims=dims)) == []


@pytest.mark.parametrize("array, expected", [
    (w.double([], dims=(0, 0)), oxpy.double),
    (w.char("", dims=(0, 0)), str),
])
def test_empty_struct_field_goes_through_the_maps(array, expected):
    assert type(field(array)) is expected


CELL_SHAPE = "cell arrays returned from ORVANE must be 1-by-N or M-by-1"
SCALAR_STRUCT = "only a scalar struct can be returned from ORVANE"
KIND_26 = "conversion of ORVANE data type 26 to Python not supported"


@pytest.mark.parametrize("array, error, text", [
    (w.cell([w.double(1.0)] * 4, dims=(2, 2)), ValueError, CELL_SHAPE),
    (w.cell([w.double(1.0)] * 4, dims=(1, 2, 2)), ValueError, CELL_SHAPE),
    (w.struct([{"a": w.double(1.0)}, {"a": w.double(2.0)}]), ValueError, SCALAR_STRUCT),
    (w.struct({"f": w.struct([], dims=(0, 0), field_names=("a",))}), ValueError, SCALAR_STRUCT),
    (w.struct({"ok": w.double(1.0), "bad": w.opaque(26)}), TypeError, KIND_26),
    (w.cell([w.double(1.0), w.cell([w.char("x"), w.opaque(26)])]), TypeError, KIND_26),
    (w.cell([w.sparse((2, 2), {(0, 0): 1.0})]), TypeError,
     "conversion of ORVANE sparse array to Python not supported"),
], ids=["2-by-2", "3-d", "1-by-2-struct", "0-by-0-struct-field", "field-kind-26", "element-kind-26",
        "sparse-element"])
def test_refusals(array, error, text):
    with pytest.raises(error) as raised:
        one(array)
    assert type(raised.value) is error and str(raised.value) == text


def test_failing_element_leaves_no_partial_list_or_dict_behind():
    data = w.result([w.cell([w.struct({"a": w.cell([w.double(float(i)) for i in range(20)])}), w.opaque(26)])])
    for _ in range(50):
        with pytest.raises(TypeError):
            tandrel.serialized_str_to_py(data)
    gc.collect()
    before = len(gc.get_objects())
    for _ in range(500):
        with pytest.raises(TypeError):
            tandrel.serialized_str_to_py(data)
    gc.collect()
    assert len(gc.get_objects()) - before < 50


@pytest.mark.skipif(sys.version_info >= (3, 12),
                    reason="from Python 3.12 on, C code recurses against the interpreter's fixed C limit, "
                           "which sys.setrecursionlimit does not change")
def test_nesting_deeper_than_the_recursion_limit_raises_recursion_error():
    array = w.double(1.0)
    for _ in range(80):
        array = w.cell([array])
    data = w.result([array])
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(len(inspect.stack()) + 40)
    try:
        with pytest.raises(RecursionError):
            tandrel.serialized_str_to_py(data)
    finally:
        sys.setrecursionlimit(limit)
    assert tandrel.serialized_str_to_py(data) == [_nest(1.0, 80)]


def _nest(value, depth):
    for _ in range(depth):
        value = [value]
    return value


# ---- round trips -------------------------------------------------------------------------------

def resend(params):
    """The parameter arrays returned unchanged as the outputs of a result."""
    p = ORVANEParams_pb2.ORVANE_Params()
    p.ParseFromString(params)
    r = ORVANEResult_pb2.ORVANE_Result()
    r.lhs.extend(p.rhs)
    return r.SerializeToString()


def round_trip(*values):
    return tandrel.serialized_str_to_py(resend(tandrel.py_to_serialized_str(values)))


def same(got, sent):
    """Whether a decoded value is what the sent value should come back as: tuples and sets as
    lists (sets in any order), dicts in key order, scalars of the same type and value."""
    if isinstance(sent, (set, frozenset)):
        if type(got) is not list or len(got) != len(sent):
            return False
        rest = list(got)
        for item in sent:
            match = next((i for i, g in enumerate(rest) if same(g, item)), None)
            if match is None:
                return False
            del rest[match]
        return True
    if isinstance(sent, (list, tuple)):
        return type(got) is list and len(got) == len(sent) and all(map(same, got, sent))
    if isinstance(sent, dict):
        return (type(got) is dict and list(got) == list(sent)
                and all(same(got[k], v) for k, v in sent.items()))
    return type(got) is type(sent) and got == sent


TEXT = st.characters(blacklist_categories=("Cs",))
SCALARS = st.one_of(
    st.floats(allow_nan=False), st.integers(-2**63, 2**63 - 1), st.booleans(),
    st.text(TEXT, min_size=1, max_size=6), st.complex_numbers(allow_nan=False))
# The array message library refuses non-ASCII field names when it reads a result.
KEYS = st.text(st.characters(max_codepoint=127), min_size=1, max_size=5)
HASHABLE = st.one_of(st.integers(-2**63, 2**63 - 1), st.text(TEXT, min_size=1, max_size=6), st.floats(allow_nan=False))
VALUES = st.recursive(
    SCALARS,
    lambda inner: st.one_of(
        st.lists(inner, max_size=4),
        st.lists(inner, max_size=4).map(tuple),
        st.dictionaries(KEYS, inner, max_size=4),
        st.sets(HASHABLE, max_size=4)),
    max_leaves=25)


@settings(max_examples=300, deadline=None, database=None)
@given(st.lists(VALUES, max_size=4))
def test_round_trip_of_nested_containers(values):
    got = round_trip(*values)
    assert same(got, values), (got, values)


def test_empty_texts_and_containers_in_cells_and_fields():
    # An empty element of a cell is []; an empty struct field keeps its own kind.
    assert round_trip("", [], (), set(), {}, ["", {}]) == [[], [], [], [], {}, [[], {}]]
    assert round_trip({"s": "", "l": [], "t": (), "d": {}}) == [{"s": "", "l": [], "t": [], "d": {}}]


# ---- leaks -------------------------------------------------------------------------------------

def test_thousands_of_round_trips_leave_reference_counts_and_memory_where_they_were(leak_check):
    probe_float = float("1234.5678")
    probe_text = "".join(["leak", "-probe"])
    value = [probe_float, (probe_text, {"k": [probe_float, probe_text], "n": {"x": probe_float}}),
             {probe_text}, [float(i) for i in range(100)]]
    failing = [probe_float, {"k": probe_text, "bad": None}]
    bad_result = w.result([w.cell([w.char("ok"), w.opaque(26)])])

    def cycle():
        assert same(round_trip(value)[0], value)
        with pytest.raises(TypeError):
            tandrel.py_to_serialized_str((failing,))
        with pytest.raises(ValueError):
            tandrel.py_to_serialized_str(([probe_float, {"": probe_text}],))
        with pytest.raises(TypeError):
            tandrel.serialized_str_to_py(bad_result)

    leak_check(cycle, probes=(probe_float, probe_text, value), warmup=300, rounds=5000)
