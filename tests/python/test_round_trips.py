"""Plain values both ways: numbers, texts and nested lists and tuples of them, as the engine reads them
and as they come back, and the cases where such a value meets code that runs during a conversion."""
import collections
import collections.abc
import math
import struct

import pytest
from hypothesis import given, settings, strategies as st

import tandrel
import wirefixture as w
from calls import decode, encode


def bits(pattern):
    return struct.unpack("<d", struct.pack("<Q", pattern))[0]


FLOATS = st.one_of(st.floats(), st.sampled_from([-0.0, bits(0x7FF8000000000123), bits(0xFFF0000000000001)]))
TEXT = st.text(st.characters(blacklist_categories=("Cs",)), max_size=8)
SCALARS = st.one_of(FLOATS, st.integers(-2**63, 2**63 - 1), st.booleans(),
                    st.complex_numbers(allow_nan=True, allow_infinity=True), TEXT)
VALUES = st.recursive(SCALARS, lambda inner: st.one_of(st.lists(inner, max_size=5),
                                                       st.lists(inner, max_size=5).map(tuple)),
                      max_leaves=25)


def described(value):
    """The array the engine should read for a value."""
    if isinstance(value, bool):
        return w.logical(value)
    if isinstance(value, int):
        return w.int64(value)
    if isinstance(value, float):
        return w.double(value)
    if isinstance(value, complex):
        return w.complex_double(value)
    if isinstance(value, str):
        return w.char(value)
    return w.cell([described(v) for v in value])


def returned(value):
    """What comes back for an array sent back unchanged: an array without elements is an empty list."""
    if isinstance(value, (list, tuple)):
        return [returned(v) for v in value]
    return [] if value == "" else value


def same(a, b):
    """Equal with the same types, floats bit for bit (NaN payloads, -0.0)."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return struct.pack("<d", a) == struct.pack("<d", b)
    if isinstance(a, complex):
        return same(a.real, b.real) and same(a.imag, b.imag)
    if isinstance(a, list):
        return len(a) == len(b) and all(map(same, a, b))
    return a == b


@settings(max_examples=300, deadline=None)
@given(st.lists(VALUES, max_size=4))
def test_plain_values_reach_the_engine_and_come_back_exactly(arguments):
    arrays = encode(*arguments)
    assert arrays == [described(v) for v in arguments]
    back = decode(*arrays)
    assert same(back, [returned(v) for v in arguments]), (back, arguments)


@pytest.mark.parametrize("value, expected", [
    ([0.5 * i for i in range(20000)], [0.5 * i for i in range(20000)]),
    ((1, (2.5, ("x", [True, ()]))), [1, [2.5, ["x", [True, []]]]]),
    (["", "\U0001F600", "\ufeff", "\xff" * 70], [[], "\U0001F600", "\ufeff", "\xff" * 70]),
    ([math.inf, -0.0, 2**63 - 1, -2**63, 1j], [math.inf, -0.0, 2**63 - 1, -2**63, 1j]),
], ids=["long-float-list", "nested", "texts", "limits"])
def test_lists_and_tuples_come_back_as_lists(value, expected):
    (back,) = decode(*encode(value))
    assert same(back, expected)


class Float(float):
    pass


class Appender(collections.abc.Mapping):
    """A mapping whose reading changes a list (read when a ChainMap of it is merged)."""

    def __init__(self, target, clear=False):
        self.target, self.clear = target, clear

    def __getitem__(self, key):
        if self.clear:
            self.target.clear()
        else:
            self.target.append(9.5)
        return 1.0

    def __iter__(self):
        return iter(["k"])

    def __len__(self):
        return 1


def test_a_list_is_sent_as_it_was_when_its_turn_came():
    before, after = [1.0, 2.0], [3.0]
    arrays = encode(before, collections.ChainMap(Appender(before, clear=True)),
                    collections.ChainMap(Appender(after)), after, [after])
    assert arrays[0] == described([1.0, 2.0])
    assert arrays[3] == described([3.0, 9.5])
    assert arrays[4] == described([[3.0, 9.5]])
    assert before == [] and after == [3.0, 9.5]


def failure(arguments):
    with pytest.raises(Exception) as raised:
        tandrel.py_to_serialized_str(arguments)
    return type(raised.value), str(raised.value)


@pytest.mark.parametrize("value", [None, 2**64, -2**63 - 1, "x\ud800", Float(1.0), {1: 2}],
                         ids=["none", "large-int", "small-int", "lone-surrogate", "float-subclass", "dict"])
def test_a_value_inside_lists_and_tuples_fails_as_it_fails_alone(value):
    alone = failure((value,))
    assert failure(([1.0, value],)) == alone
    assert failure((1.0, ("a", [True, value]), [2.0])) == alone


def test_a_float_subclass_has_no_converter():
    assert failure(([Float(1.0)],)) == (
        TypeError, "conversion of Python data type 'test_round_trips.Float' to ORVANE not supported")


def test_a_wire_fault_anywhere_wins_over_a_text_without_a_reading():
    lone = w.char("x\ud800")
    with pytest.raises(UnicodeDecodeError):
        decode(w.double(1.0), lone)
    bad_logical = w.Arr(kind=1, dims=(1, 1), data=b"\x02")
    with pytest.raises(ValueError, match="logical value other than 0 or 1"):
        decode(lone, w.cell([w.double(1.0), bad_logical]))


def test_an_error_beside_plain_outputs_is_the_result():
    data = w.result([w.double(1.0), w.char("ok")], error=w.error("broke", "a:b"))
    assert tandrel.serialized_str_to_py(data) == {"message": "broke", "identifier": "a:b", "stack_as_str": ""}


@pytest.mark.parametrize("kind, payload, expected", [
    ("int8", [-128], -128), ("uint16", [65535], 65535), ("int32", [-2**31], -2**31),
    ("uint32", [2**32 - 1], 2**32 - 1), ("uint64", [2**64 - 1], 2**64 - 1), ("single", [0.5], 0.5),
    ("complex_int16", [(3, -4)], 3 - 4j), ("complex_single", [(0.25, 1.0)], 0.25 + 1j),
])
def test_every_numeric_kind_comes_back_as_its_python_number(kind, payload, expected):
    (back,) = decode(w.cell([w.flat(kind, payload)]))
    assert same(back, [expected])


def test_both_ways_leave_reference_counts_and_memory_where_they_were(leak_check):
    probe_float = float("1234.5678")
    probe_text = "".join(["leak", "-probe", "\u20ac"])
    plain = [probe_float, (probe_text, [probe_float, True, 7]), probe_text * 3]
    changing = [probe_float]
    chained = collections.ChainMap(Appender(changing, clear=True))
    outputs = w.result([w.double(1.5), w.cell([w.char("text"), w.int8(-1), w.cell([])])])
    # Declined after values were made: a package array last, a text without a reading last.
    declined = w.result([w.cell([w.double(2.5)] * 50), w.double([1.0, 2.0])])
    failing = w.result([w.cell([w.char("ok")] * 20 + [w.char("\ud800")])])

    def cycle():
        changing[:] = [probe_float, probe_text]
        tandrel.py_to_serialized_str((plain, changing, chained, plain))
        assert tandrel.serialized_str_to_py(outputs) == [1.5, ["text", -1, []]]
        assert len(tandrel.serialized_str_to_py(declined)) == 2
        with pytest.raises(UnicodeDecodeError):
            tandrel.serialized_str_to_py(failing)

    leak_check(cycle, probes=(probe_float, probe_text, plain), warmup=300, rounds=3000)
