"""Lists, tuples, sets and dicts through py_to_serialized_str: cells, structs and their refusals."""
import sys

import pytest

import tandrel
import wirefixture as w
from calls import encode, encode_one as one
from wirefixture import ORVANEParams_pb2


EMPTY_CELL = w.cell([])


@pytest.mark.parametrize("value, expected", [
    ([], EMPTY_CELL),
    ((), EMPTY_CELL),
    (set(), EMPTY_CELL),
    ({}, w.struct({})),
    ((1, "a", [2.5, {"k": b"xy"}]),
     w.cell([w.int64(1), w.char("a"),
             w.cell([w.double(2.5), w.struct({"k": w.uint8([120, 121])})])])),
    # A str inside a container is always a char row.
    (["abc", ("",), {"s": "t"}],
     w.cell([w.char("abc"), w.cell([w.char("")]), w.struct({"s": w.char("t")})])),
    ({"b": 1, "a": {"c": "x"}, "l": [True]},
     w.struct({"b": w.int64(1), "a": w.struct({"c": w.char("x")}), "l": w.cell([w.logical(True)])})),
    ([[[]]], w.cell([w.cell([EMPTY_CELL])])),
    ([1 + 2j, None.__class__ is type(None)], w.cell([w.complex_double(1 + 2j), w.logical(True)])),
], ids=["list", "tuple", "set", "dict", "mixed", "str-in-container", "nested-dict",
        "nested-empty", "complex-and-bool"])
def test_containers_become_cells_and_structs(value, expected):
    assert one(value) == expected


def test_non_ascii_keys_are_utf8_field_names():
    params = ORVANEParams_pb2.ORVANE_Params()
    params.ParseFromString(tandrel.py_to_serialized_str(({"\u00e9t\u00e9": 1.0, "\U0001F600": 2.0},)))
    (array,) = params.rhs
    assert list(array.field_names) == ["\u00e9t\u00e9".encode(), "\U0001F600".encode()]


def test_set_becomes_a_row_of_its_items_and_is_left_unchanged():
    items = {3, "x", 2.5, (1, 2)}
    before = set(items)
    array = one(items)
    assert array.dims == (1, 4)
    assert sorted(map(repr, array.elements)) == sorted(map(repr, [
        w.int64(3), w.char("x"), w.double(2.5), w.cell([w.int64(1), w.int64(2)])]))
    assert items == before


def _self_list():
    a = [1]
    a.append(a)
    return a


def _self_dict():
    d = {"a": 1}
    d["me"] = d
    return d


@pytest.mark.parametrize("value, error, text", [
    (_self_list(), ValueError, "passing recursive list to ORVANE not supported"),
    ([[_self_list()]], ValueError, "passing recursive list to ORVANE not supported"),
    (_self_dict(), ValueError, "passing recursive dict to ORVANE not supported"),
    ({1: 1}, ValueError, "field name of Python dict object passed to ORVANE must be a nonempty string"),
    ({"": 1}, ValueError, "field name passed to ORVANE is empty"),
    ({"a": 1, "": 2}, ValueError, "field name passed to ORVANE is empty"),
    # A key without a UTF-8 form counts as empty.
    ({"\ud800": 1}, ValueError, "field name passed to ORVANE is empty"),
    # Keys are checked before any value is converted.
    ({"a": None, 2: 1}, ValueError, "field name of Python dict object passed to ORVANE must be a nonempty string"),
    ({"a": [None], "": 1}, ValueError, "field name passed to ORVANE is empty"),
    ({"a": 1, "b": _self_dict(), (1,): 2}, ValueError,
     "field name of Python dict object passed to ORVANE must be a nonempty string"),
    ([1, None], TypeError, "passing 'None' to ORVANE not supported"),
    ({"k": {"j": None}}, TypeError, "passing 'None' to ORVANE not supported"),
    ({None}, TypeError, "passing 'None' to ORVANE not supported"),
    ([frozenset()], TypeError, "conversion of Python data type 'frozenset' to ORVANE not supported"),
], ids=["self-list", "nested-self-list", "self-dict", "int-key", "empty-key", "empty-key-later",
        "surrogate-key", "key-before-value", "empty-key-before-value", "key-before-recursion",
        "none-in-list", "none-in-dict", "none-in-set", "frozenset"])
def test_refusals(value, error, text):
    with pytest.raises(error) as raised:
        tandrel.py_to_serialized_str((value,))
    assert type(raised.value) is error and str(raised.value) == text


def _list_cycle():
    a = [[]]
    a[0].append(a)
    return a


def _dict_cycle():
    d = {}
    d["x"] = [d]
    return d


def _tuple_cycle():
    t = ([],)
    t[0].append(t)
    return t


def _deep(depth, make):
    value = 1.0
    for _ in range(depth):
        value = make(value)
    return value


@pytest.mark.parametrize("value", [
    _list_cycle(), _dict_cycle(), _tuple_cycle(),
    _deep(100_000, lambda v: [v]), _deep(100_000, lambda v: {"k": v}), _deep(100_000, lambda v: (v,)),
    _deep(50_000, lambda v: [{"k": (v,)}]),
], ids=["list-cycle", "dict-cycle", "tuple-cycle", "deep-list", "deep-dict", "deep-tuple", "deep-mixed"])
def test_indirect_cycles_and_deep_nesting_raise_recursion_error(value):
    with pytest.raises(RecursionError):
        tandrel.py_to_serialized_str((value,))


def test_deep_nesting_stays_safe_under_a_raised_interpreter_limit():
    # The interpreter's guard alone would let this overflow the C stack.
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(10**7)
    try:
        with pytest.raises(RecursionError):
            tandrel.py_to_serialized_str((_deep(200_000, lambda v: [v]),))
    finally:
        sys.setrecursionlimit(limit)


def test_moderate_nesting_converts():
    # Kept below the message parsers' own nesting limit.
    array = one(_deep(90, lambda v: [v]))
    for _ in range(90):
        assert array.kind == w.KINDS["cell"] and array.dims == (1, 1)
        (array,) = array.elements
    assert array == w.double(1.0)


class Trap(str):
    """A text key that runs code of ours when the converter looks it up."""

    action = None

    def __hash__(self):
        action, Trap.action = Trap.action, None
        if action is not None:
            action()
        return str.__hash__(self)

    def __eq__(self, other):
        return str.__eq__(self, other)


@pytest.fixture(autouse=True)
def _disarm():
    yield
    Trap.action = None
    _refills.clear()


_refills = []


def _drop_and_refill(container):
    """Empties the container, then makes fresh dicts that would take over the memory of a dict
    freed by that, so that a converter still reading a freed dict would see other values."""
    def action():
        container.clear()
        _refills.extend({"a": "stale"} for _ in range(100))
    return action


def test_container_freed_by_code_during_its_conversion_stays_alive():
    outer = [{Trap("a"): 1.5}]
    Trap.action = _drop_and_refill(outer)
    assert encode(outer) == [w.cell([w.struct({"a": w.double(1.5)})])]
    assert outer == []


def test_dict_value_freed_by_code_during_its_conversion_stays_alive():
    outer = {"v": {Trap("a"): [2]}}
    Trap.action = _drop_and_refill(outer)
    assert encode(outer) == [w.struct({"v": w.struct({"a": w.cell([w.int64(2)])})})]


def test_list_shrinking_during_conversion_is_an_index_error():
    items = [{Trap("a"): 1}, 2, 3]
    Trap.action = lambda: items.__delitem__(slice(1, None))
    with pytest.raises(IndexError):
        tandrel.py_to_serialized_str((items,))


def test_key_removed_during_conversion_is_reported():
    key = Trap("b")
    d = {"a": 1, key: 2}

    def remove():
        d.pop("b")
    Trap.action = remove
    with pytest.raises(KeyError) as raised:
        tandrel.py_to_serialized_str((d,))
    assert raised.value.args == ("b",)


def test_key_whose_lookup_raises_reports_that_error():
    def fail():
        raise RuntimeError("lookup failed")
    d = {Trap("a"): 1}
    Trap.action = fail
    with pytest.raises(RuntimeError, match="^lookup failed$"):
        tandrel.py_to_serialized_str((d,))
