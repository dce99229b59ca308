"""Result arrays of the numeric, logical, char and string kinds through serialized_str_to_py."""
import math
import struct

import pytest

import wirefixture as w
from calls import decode, decode_one as one, decode_field as field


@pytest.mark.parametrize("array, expected", [
    (w.int8(-5), -5), (w.int8(-128), -128), (w.uint8(250), 250),
    (w.int16(-32768), -32768), (w.uint16(65535), 65535),
    (w.int32(-2**31), -2**31), (w.uint32(2**32 - 1), 2**32 - 1),
    (w.int64(-2**63), -2**63), (w.int64(2**63 - 1), 2**63 - 1), (w.uint64(2**64 - 1), 2**64 - 1),
])
def test_integer_scalars_are_exact_ints(array, expected):
    value = one(array)
    assert type(value) is int and value == expected


@pytest.mark.parametrize("value", [0.0, -0.0, 1.5, math.inf, -math.inf, math.nan,
                                   struct.unpack("<d", b"\x01\x00\x00\x00\x00\x00\xf8\x7f")[0]])
def test_double_scalar_is_a_float_bit_for_bit(value):
    result = one(w.double(value))
    assert type(result) is float and struct.pack("<d", result) == struct.pack("<d", value)


def test_single_scalar_widens_exactly():
    assert one(w.single(0.1)) == 0.10000000149011612
    assert math.isnan(one(w.single(math.nan)))


@pytest.mark.parametrize("array, expected", [
    (w.complex_double(1 - 2j), 1 - 2j), (w.complex_double(3 + 0j), 3 + 0j),
    (w.complex_single(0.5 - 0.25j), 0.5 - 0.25j),
    (w.complex_int8([(3, -4)]), 3 - 4j), (w.complex_uint8([(255, 1)]), 255 + 1j),
    (w.complex_int16([(-1, 2)]), -1 + 2j), (w.complex_uint16([(1, 2)]), 1 + 2j),
    (w.complex_int32([(-7, 0)]), -7 + 0j), (w.complex_uint32([(2**32 - 1, 0)]), 2**32 - 1 + 0j),
    (w.complex_int64([(-2**63, 1)]), complex(-2**63, 1)),
    (w.complex_uint64([(2**64 - 1, 0)]), complex(2**64 - 1, 0)),
])
def test_complex_scalars_are_complex(array, expected):
    value = one(array)
    assert type(value) is complex and value == expected


@pytest.mark.parametrize("value", [True, False])
def test_logical_scalar_is_the_bool_singleton(value):
    assert one(w.logical(value)) is value


@pytest.mark.parametrize("array, expected", [
    (w.char("abc"), "abc"),
    (w.char("abc", dims=(3, 1)), "abc"),
    (w.char("\U0001F600"), "\U0001F600"),
    (w.char("\ufeffab"), "\ufeffab"),
    (w.char("\ufffe"), "\ufffe"),
    (w.char("x\ufeff"), "x\ufeff"),
])
def test_char_vector_is_one_str(array, expected):
    assert one(array) == expected


@pytest.mark.parametrize("dims", [(0, 0), (1, 0), (0, 1), (0, 5)])
def test_empty_char_is_an_empty_str_and_an_empty_output_an_empty_list(dims):
    array = w.char("", dims=dims)
    assert field(array) == ""
    assert one(array) == []


@pytest.mark.parametrize("array", [w.char("abcd", dims=(2, 2)), w.char("ab", dims=(1, 1, 2))])
def test_char_matrix_is_refused(array):
    with pytest.raises(ValueError) as info:
        decode(array)
    assert str(info.value) == "char arrays returned from ORVANE must be 1-by-N or M-by-1"


@pytest.mark.parametrize("units", [b"\x00\xd8", b"a\x00\x00\xdc"])
def test_char_with_unpaired_surrogate_raises_unicode_decode_error(units):
    array = w.Arr(w.KINDS["char"], (1, len(units) // 2), units)
    with pytest.raises(UnicodeDecodeError):
        decode(array)


@pytest.mark.parametrize("value", ["x", "", None, "\ufeff", "\ufffeend", "\U00010348"])
def test_string_scalar_is_str_or_none(value):
    assert one(w.string(value)) == value


@pytest.mark.parametrize("dims", [(1, 3), (3, 1)])
def test_string_vector_is_a_list_with_missing_as_none(dims):
    assert one(w.string(["a", None, "\ufeffc"], dims=dims)) == ["a", None, "\ufeffc"]


def test_empty_string_array_is_an_empty_list():
    assert field(w.string([], dims=(0, 0))) == []


def test_string_matrix_is_refused_with_its_trailing_blank():
    with pytest.raises(ValueError) as info:
        decode(w.string(["a", "b", "c", "d"], dims=(2, 2)))
    assert str(info.value) == "string arrays returned from ORVANE must be 1-by-N or M-by-1 "


def test_string_with_unpaired_surrogate_raises_unicode_decode_error():
    with pytest.raises(UnicodeDecodeError):
        decode(w.string(["ok", "\ud800"]))


SPARSE_TEXT = "conversion of ORVANE sparse array to Python not supported"


@pytest.mark.parametrize("kind", ["logical", "double", "complex_double", "single", "complex_single"])
@pytest.mark.parametrize("wrap", [lambda a: a, lambda a: w.cell([a]), lambda a: w.struct({"s": a})])
def test_sparse_arrays_are_refused(kind, wrap):
    value = True if kind == "logical" else 1.0
    with pytest.raises(TypeError) as info:
        decode(wrap(w.sparse((2, 3), {(1, 2): value}, kind=kind)))
    assert str(info.value) == SPARSE_TEXT


@pytest.mark.parametrize("array, kind", [
    (w.enum("Colour", ["red"]), 29),
    (w.enum("Colour", ["red", "blue"]), 29),
    (w.opaque(26), 26),
    (w.opaque(26, dims=(1, 2)), 26),
    (w.opaque(33), 33),
])
def test_kinds_without_a_converter_are_refused_with_their_number(array, kind):
    with pytest.raises(TypeError) as info:
        decode(array)
    assert str(info.value) == "conversion of ORVANE data type %d to Python not supported" % kind


def test_outputs_come_back_as_a_list_in_order_with_empty_outputs_as_empty_lists():
    assert decode(w.double(1.0), w.double([], dims=(0, 0)), w.char("", dims=(1, 0)),
                  w.struct([], dims=(0, 0), field_names=()), w.string("s")) == [1.0, [], [], [], "s"]
    assert decode() == []


def test_cells_become_lists_and_keep_their_nesting():
    row = w.cell([w.double(1.0), w.cell([w.char("in")]), w.struct({"k": w.int8(1)})])
    column = w.cell(row.elements, dims=(3, 1))
    assert one(row) == one(column) == [1.0, ["in"], {"k": 1}]
    with pytest.raises(ValueError) as info:
        decode(w.cell([w.double(1.0)] * 4, dims=(2, 2)))
    assert str(info.value) == "cell arrays returned from ORVANE must be 1-by-N or M-by-1"


def test_struct_becomes_a_dict_in_field_order():
    value = one(w.struct({"b": w.char("x"), "a": w.double(2.0)}))
    assert list(value.items()) == [("b", "x"), ("a", 2.0)]
    assert one(w.struct({})) == {}


@pytest.mark.parametrize("array", [w.struct([{"a": w.double(1.0)}] * 2), w.struct([], dims=(0, 0), field_names=("a",))])
def test_struct_array_other_than_one_element_is_refused(array):
    with pytest.raises(ValueError) as info:
        field(array)
    assert str(info.value) == "only a scalar struct can be returned from ORVANE"


def test_a_failing_field_leaves_no_partial_result():
    with pytest.raises(TypeError) as info:
        decode(w.struct({"ok": w.double(1.0), "bad": w.opaque(26)}))
    assert str(info.value) == "conversion of ORVANE data type 26 to Python not supported"
