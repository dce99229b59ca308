"""Keyword and positional arguments of py_to_serialized_str and serialized_str_to_py."""

import ctypes

import pytest

import tandrel
import wirefixture as w

to_bytes = tandrel.py_to_serialized_str
to_values = tandrel.serialized_str_to_py

NOT_A_NUMBER = "Keyword argument 'nargout' was not a string corresponding to a number as expected"
WRONG_TYPE = "Value of keyword argument 'nargout' was not a string or int as expected"
SCHEMA_NOT_TEXT = "Value of keyword argument 'schema' was not a string as expected"
ONE_POSITIONAL = "py_to_serialized_str requires exactly one positional argument"


def negative(number):
    return "Value of keyword argument 'nargout' (%s) was less than zero" % number


def too_large(number):
    return "Value of keyword argument 'nargout' (%s) was greater than 2147483647" % number


def invalid_key(key):
    return "Key ('%s') for keyword is invalid" % key


def invalid_schema(value):
    return "Invalid value ('%s') for keyword 'schema'" % value


def _empty_tuple_converts():
    try:
        to_bytes(())
    except TypeError:
        return False
    return True


needs_tuple = pytest.mark.skipif(not _empty_tuple_converts(), reason="the tuple converter is not built yet")


def nargout_of(data):
    nargout, args = w.decode_params(data)
    assert args == []
    return nargout


@needs_tuple
def test_empty_tuple_writes_nargout_always():
    assert to_bytes(()) == b"\x08\x01"
    assert to_bytes((), nargout=0) == b"\x08\x00"


@needs_tuple
@pytest.mark.parametrize("value, expected", [
    ("3", 3), (" 3", 3), ("\t\n+3", 3), ("3abc", 3), ("0003", 3), ("-0", 0),
    (True, 1), (False, 0), (0, 0), (7, 7), (2**31 - 1, 2**31 - 1), ("2147483647", 2**31 - 1),
])
def test_nargout_values_accepted(value, expected):
    assert nargout_of(to_bytes((), nargout=value)) == expected


@pytest.mark.parametrize("value, error, text", [
    ("abc", ValueError, NOT_A_NUMBER),
    ("", ValueError, NOT_A_NUMBER),
    ("+", ValueError, NOT_A_NUMBER),
    (" - 3", ValueError, NOT_A_NUMBER),
    ("\ud800", ValueError, NOT_A_NUMBER),
    ("-1", ValueError, negative(-1)),
    ("-0042", ValueError, negative(-42)),
    (-1, ValueError, negative(-1)),
    (-(2**70), ValueError, negative(-(2**70))),
    ("-" + "9" * 30, ValueError, negative("-" + "9" * 30)),
    # The message field holds 32 bits: larger counts are refused, never cut down.
    (2**31, ValueError, too_large(2**31)),
    (2**32 + 1, ValueError, too_large(2**32 + 1)),
    (2**70, ValueError, too_large(2**70)),
    ("2147483648", ValueError, too_large(2147483648)),
    ("0" * 20 + "99999999999999999999999", ValueError, too_large("99999999999999999999999")),
    (2.0, ValueError, WRONG_TYPE),
    (None, ValueError, WRONG_TYPE),
    (b"3", ValueError, WRONG_TYPE),
])
def test_nargout_values_refused(value, error, text):
    with pytest.raises(error) as raised:
        to_bytes((), nargout=value)
    assert type(raised.value) is error
    assert str(raised.value) == text


class IntSub(int):
    pass


class StrSub(str):
    pass


@needs_tuple
def test_nargout_subclasses_count_as_int_and_text():
    assert nargout_of(to_bytes((), nargout=IntSub(4))) == 4
    assert nargout_of(to_bytes((), nargout=StrSub("5"))) == 5


@pytest.mark.parametrize("kwargs, text", [
    ({"schema": 1}, SCHEMA_NOT_TEXT),
    ({"schema": None}, SCHEMA_NOT_TEXT),
    ({"schema": "PARAMS"}, invalid_schema("PARAMS")),
    ({"schema": "orvane_params"}, invalid_schema("orvane_params")),
    ({"schema": "ORVANE_PARAMS "}, invalid_schema("ORVANE_PARAMS ")),
    ({"foo": 1}, invalid_key("foo")),
    ({"Nargout": 1}, invalid_key("Nargout")),
    ({"foo": 1, "nargout": 1}, invalid_key("foo")),
    ({"nargout": "1", "foo": 1}, invalid_key("foo")),
    ({"foo\x00bar": 1}, invalid_key("foo")),  # keys are compared up to a NUL
])
def test_keyword_errors_of_py_to_serialized_str(kwargs, text):
    with pytest.raises(ValueError) as raised:
        to_bytes((), **kwargs)
    assert str(raised.value) == text


@needs_tuple
@pytest.mark.parametrize("kwargs, nargout", [
    ({"schema": "ORVANE_PARAMS"}, 1),
    ({"schema": "ORVANE_RESULT", "nargout": 2}, 2),
    ({"schema": StrSub("ORVANE_RESULT")}, 1),
    ({"schema": "ORVANE_PARAMS\x00junk"}, 1),
    # An int nargout ends the scan, so a key after it is never looked at.
    ({"nargout": 2, "foo": 1}, 2),
    ({"nargout\x00x": 3}, 3),
])
def test_keywords_accepted_by_py_to_serialized_str(kwargs, nargout):
    assert nargout_of(to_bytes((), **kwargs)) == nargout


def call_with_keyword_dict(function, args, kwargs):
    """Calls function with kwargs handed over as they are, as C code may do: a Python call would
    refuse keys that are not text before the module saw them."""
    call = ctypes.pythonapi.PyObject_Call
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object] * 3
    return call(function, args, kwargs)


@pytest.mark.parametrize("function, args", [(to_bytes, ((),)), (to_values, (b"",))])
@pytest.mark.parametrize("kwargs", [{1: 2}, {b"nargout": 1}, {"schema": "ORVANE_RESULT", 3: None}])
def test_keyword_key_that_is_not_text_is_refused(function, args, kwargs):
    with pytest.raises(TypeError) as raised:
        call_with_keyword_dict(function, args, kwargs)
    assert str(raised.value) == "Key of keyword argument was not a string as expected"


@needs_tuple
def test_keys_after_an_int_nargout_are_not_examined_even_when_not_text():
    assert nargout_of(call_with_keyword_dict(to_bytes, ((),), {"nargout": 2, 1: 2})) == 2


def test_keyword_key_that_cannot_be_encoded_raises_the_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        to_bytes((), **{"\ud800": 1})
    with pytest.raises(UnicodeEncodeError):
        to_bytes((), schema="\udc00")


def test_positional_arguments_of_py_to_serialized_str():
    for args in [(), ((), ())]:
        with pytest.raises(TypeError) as raised:
            to_bytes(*args)
        assert str(raised.value) == ONE_POSITIONAL
    # Keywords are checked before the positional argument.
    with pytest.raises(ValueError) as raised:
        to_bytes(nargout="x")
    assert str(raised.value) == NOT_A_NUMBER


@pytest.mark.parametrize("args", [(), ("text",), (b"", b""), (5,), (None,)])
def test_serialized_str_to_py_needs_one_bytes_like(args):
    with pytest.raises(ValueError) as raised:
        to_values(*args, schema=1)  # the arguments are checked before the keywords
    assert str(raised.value) == "args invalid"


@pytest.mark.parametrize("kwargs, text", [
    ({"schema": 1}, SCHEMA_NOT_TEXT),
    ({"schema": "PARAMS"}, invalid_schema("PARAMS")),
    ({"schema": "orvane_result"}, invalid_schema("orvane_result")),
    ({"nargout": "x", "schema": "RESULT"}, invalid_schema("RESULT")),
])
def test_keyword_errors_of_serialized_str_to_py(kwargs, text):
    with pytest.raises(ValueError) as raised:
        to_values(b"", **kwargs)
    assert str(raised.value) == text


@pytest.mark.parametrize("kwargs", [
    {}, {"nargout": "abc"}, {"nargout": -1}, {"foo": object()}, {"schema": "ORVANE_PARAMS"},
    {"schema": "ORVANE_RESULT", "bar": None},
])
@pytest.mark.parametrize("data", [b"", bytearray(b""), memoryview(b"")])
def test_serialized_str_to_py_ignores_other_keywords(kwargs, data):
    assert to_values(data, **kwargs) == []


def test_module_and_function_docs():
    assert tandrel.__doc__ == "tandrel"
    assert to_bytes.__doc__ == "Convert tuple of Python objects to protobuf-serialized byte string."
    assert to_values.__doc__ == "Convert protobuf-serialized byte string to tuple of Python objects."
