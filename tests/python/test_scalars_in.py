"""Python scalars, texts and byte strings through py_to_serialized_str, read back as parameter arrays."""
import math
import struct

import pytest

import tandrel
import wirefixture as w
from calls import encode, encode_one as one


def float_bits(value):
    return struct.pack("<d", value)


NAN_WITH_PAYLOAD = struct.unpack("<d", b"\x01\x00\x00\x00\x00\x00\xf8\x7f")[0]
NEGATIVE_NAN = struct.unpack("<d", b"\x00\x00\x00\x00\x00\x00\xf8\xff")[0]


@pytest.mark.parametrize("value", [0.0, -0.0, 1.5, -2.25e300, 5e-324, math.inf, -math.inf,
                                   math.nan, NAN_WITH_PAYLOAD, NEGATIVE_NAN])
def test_float_is_a_double_scalar_bit_for_bit(value):
    array = one(value)
    assert array == w.double(value)
    assert array.data == float_bits(value)


@pytest.mark.parametrize("value", [1 - 2j, complex(0.0, -0.0), complex(math.nan, math.inf), 0j])
def test_complex_is_a_complex_double_scalar(value):
    array = one(value)
    assert array.kind == w.KINDS["complex_double"] and array.dims == (1, 1)
    assert array.data == float_bits(value.real) + float_bits(value.imag)


@pytest.mark.parametrize("value", [0, 1, -1, 2**31, -2**63, 2**63 - 1])
def test_int_is_an_int64_scalar(value):
    assert one(value) == w.int64(value)


@pytest.mark.parametrize("value", [2**63, -2**63 - 1, 10**40, -10**40])
def test_int_outside_int64_raises_overflow(value):
    with pytest.raises(OverflowError):
        encode(value)


@pytest.mark.parametrize("value", [True, False])
def test_bool_is_a_logical_scalar(value):
    assert one(value) == w.logical(value)


@pytest.mark.parametrize("text", ["abc", "", "\U0001F600", "a\U00010000b", "\ufeffx", "\ufffe", "\x00\x7f\xe9\u20ac"])
def test_str_is_a_char_row_of_utf16_units(text):
    array = one(text)
    assert array == w.char(text)
    assert array.dims == (1, len(text.encode("utf-16-le")) // 2)


@pytest.mark.parametrize("text", ["\ud800", "a\udfffb", "\udc00\ud800"])
def test_str_with_lone_surrogate_is_refused(text):
    with pytest.raises(UnicodeEncodeError):
        encode(text)


@pytest.mark.parametrize("make", [bytes, bytearray])
@pytest.mark.parametrize("content", [b"", b"ab", bytes(range(256))])
def test_bytes_and_bytearray_are_uint8_rows(make, content):
    assert one(make(content)) == w.uint8(list(content), dims=(1, len(content)))


def test_tuple_is_a_cell_row_of_converted_elements():
    assert encode((1, "a", (2.5,)), ()) == [
        w.cell([w.int64(1), w.char("a"), w.cell([w.double(2.5)])]),
        w.cell([], dims=(1, 0)),
    ]
    assert tandrel.py_to_serialized_str(()) == b"\x08\x01"


def test_deeply_nested_tuple_raises_recursion_error():
    nested = ()
    for _ in range(100000):
        nested = (nested,)
    with pytest.raises(RecursionError):
        encode(nested)
    assert len(encode(((((),),),))) == 1  # the limit is released again


@pytest.mark.parametrize("value", [None, (1, None), ((None,),)])
def test_none_is_refused_anywhere(value):
    with pytest.raises(TypeError) as info:
        encode(value)
    assert str(info.value) == "passing 'None' to ORVANE not supported"


def unsupported(key):
    return "conversion of Python data type '%s' to ORVANE not supported" % key


def key_of(value):
    return "%s.%s" % (type(value).__module__, type(value).__name__)


class Plain:
    pass


class IntSub(int):
    pass


class FloatSub(float):
    pass


def named(name, bases=(), module="builtins", **attrs):
    """An instance of a class of that name whose own "__module__" entry is module."""
    return type(name, bases, dict(attrs, __module__=module))()


@pytest.mark.parametrize("value, key", [
    (object(), "object"),
    (len, "builtin_function_or_method"),
    (Plain(), None),
    (IntSub(3), None),
    (FloatSub(1.5), None),
])
def test_unsupported_types_are_refused_with_their_key(value, key):
    with pytest.raises(TypeError) as info:
        encode(value)
    assert str(info.value) == unsupported(key or key_of(value))


@pytest.mark.parametrize("name", ["float", "complex", "int", "bool", "str", "bytes", "bytearray",
                                  "tuple", "NoneType", "NULL", "<buffer>"])
def test_a_class_merely_named_like_a_registered_type_is_refused(name):
    # The name reaches the converter (or a fallback entry) of that name; the object's real type
    # decides, so nothing is read as a layout it does not have.
    with pytest.raises(TypeError) as info:
        encode(named(name))
    assert str(info.value) == unsupported(name)


@pytest.mark.parametrize("name", ["NULL", "<buffer>"])
def test_fallback_entry_names_in_a_module_are_ordinary_keys(name):
    with pytest.raises(TypeError) as info:
        encode(named(name, module="somewhere"))
    assert str(info.value) == unsupported("somewhere." + name)


@pytest.mark.parametrize("base, value, expected", [
    (int, 7, w.int64(7)),
    (float, -0.0, w.double(-0.0)),
    (str, "hi", w.char("hi")),
    (bytes, b"\x01", w.uint8([1], dims=(1, 1))),
])
def test_subclass_registered_under_the_builtin_name_converts_its_value(base, value, expected):
    cls = type(base.__name__, (base,), {"__module__": "builtins"})
    assert one(cls(value)) == expected


@pytest.mark.parametrize("module_entry", ["", 5, None])
def test_unusable_module_entry_is_refused_with_the_bare_name(module_entry):
    with pytest.raises(TypeError) as info:
        encode(named("Odd", module=module_entry))
    assert str(info.value) == unsupported("Odd")


def test_str_subclass_never_reads_as_str():
    class StrSub(str):
        pass
    # A str subclass has its own key and offers item access, so it is no str to the converters.
    with pytest.raises((TypeError, IndexError, ValueError)):
        encode(StrSub("abc"))


def test_repeated_conversions_give_the_same_bytes():
    values = (1.5, 2, True, "text", b"raw", 3j)
    assert tandrel.py_to_serialized_str(values) == tandrel.py_to_serialized_str(values)
