"""The bridge through the module functions: parameters written, results and error results read,
undecodable bytes refused with the standard-error report."""

import random

import pytest

import tandrel
import wirefixture as w

REPORT = "Exception thrown from protobuf2oda with the following content:\n%s\n"
NOT_PARSED = "Unable to parse the result message: the bytes are not a valid ORVANE_Result"
NON_ASCII = "Input data can only contain ASCII characters."


def decode(data, **kwargs):
    return tandrel.serialized_str_to_py(data, **kwargs)


def decode_needing(data, kind):
    """Decodes, skipping while the converter for an array kind the result holds is not built."""
    try:
        return decode(data)
    except TypeError as error:
        if str(error) == "conversion of ORVANE data type %d to Python not supported" % kind:
            pytest.skip("the converter of kind %d is not built yet" % kind)
        raise


def test_arguments_are_written_in_order():
    nargout, args = w.decode_params(tandrel.py_to_serialized_str((1.5, "ab"), nargout=2))
    assert nargout == 2
    assert args == [w.double([1.5]), w.char("ab")]


@pytest.mark.parametrize("args, nargout", [
    ((1.5, "ab"), 2),
    (([0.5] * 300, {"k": ["x" * 200, (1, True)], "e": []}), 0),
    ((b"\x00" * 130, bytearray(b"z"), 3 + 4j, -7), 2147483647),
])
def test_parameters_are_the_bytes_protobuf_writes_for_them(args, nargout):
    data = tandrel.py_to_serialized_str(args, nargout=nargout)
    message = w.ORVANEParams_pb2.ORVANE_Params.FromString(data)
    assert message.SerializeToString() == data


def test_outputs_come_back_as_a_list_in_order():
    data = w.result([w.double([2.5]), w.char("hi")])
    for buffer in (data, bytearray(data), memoryview(data)):
        assert decode(buffer) == [2.5, "hi"]


def test_empty_bytes_are_a_result_without_outputs():
    assert decode(b"") == []


def test_error_result_strips_non_ascii_from_message_and_stack():
    data = w.result(error=w.error("bad \u00e9x \U0001F600!", "pkg:id",
                                  [("f\u00e9.m", "fn", -1), ("g.m", "h", 3)]))
    got = decode(data)
    assert list(got) == ["message", "identifier", "stack_as_str"]
    assert got == {
        "message": "bad x !",
        "identifier": "pkg:id",
        "stack_as_str": "Error in => file: f.m, function name: fn, at line: -1\n"
                        "Error in => file: g.m, function name: h, at line: 3\n",
    }


def test_error_beside_outputs_gives_only_the_error():
    data = w.result([w.double([1.0]), w.char("x")], error=w.error("failed", "a:b"))
    assert decode(data) == {"message": "failed", "identifier": "a:b", "stack_as_str": ""}


def test_error_without_identifier_keeps_the_new_field_value():
    got = decode_needing(w.result(error=w.error("m", stack=[(None, None, None)])), 4)
    assert list(got) == ["message", "identifier", "stack_as_str"]
    assert got["message"] == "m"
    assert got["stack_as_str"] == "Error in => file: , function name: , at line: 0\n"
    assert not isinstance(got["identifier"], str)


def test_non_ascii_identifier_fails_with_the_report(capfd):
    with pytest.raises(ValueError) as raised:
        decode(w.result(error=w.error("m", "caf\u00e9")))
    assert str(raised.value) == NON_ASCII
    assert capfd.readouterr().err == REPORT % NON_ASCII


def _truncated():
    data = w.result([w.char("hello world")])
    return data[:-3]


def _bad_utf8_message():
    # Field 2 (error) holding field 1 (message) with a byte that is not UTF-8.
    return b"\x12\x03\x0a\x01\xff"


@pytest.mark.parametrize("data", [b"\xff", b"\x0a\x05ab", _truncated(), _bad_utf8_message(),
                                  b"\x08" + b"\xff" * 11])
def test_unparsable_bytes_are_refused_not_decoded(data, capfd):
    with pytest.raises(ValueError) as raised:
        decode(data)
    assert str(raised.value) == NOT_PARSED
    assert capfd.readouterr().err == REPORT % NOT_PARSED


def _varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append(value & 0x7F | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def _field(number, payload):
    return _varint(number << 3 | 2) + _varint(len(payload)) + payload


@pytest.mark.parametrize("data, expected", [
    # An unknown field of each wire type beside the outputs, as a newer engine may send.
    (w.result([w.double([2.5])]) + b"\xa0\x06\x07" + b"\xa1\x06" + b"\0" * 8 + b"\xa3\x06\xa4\x06",
     [2.5]),
    # The dimensions unpacked, one varint field each, and the kind given twice (the last counts).
    (_field(1, b"\x08\x05\x08\x04\x10\x01\x10\x01" + _field(3, b"\0\0\0\0\0\0\xf0\x3f")), [1.0]),
    # The error in two parts, merged.
    (_field(2, _field(1, b"m")) + _field(2, _field(2, b"id")),
     {"message": "m", "identifier": "id", "stack_as_str": ""}),
])
def test_results_in_other_wire_forms_decode_alike(data, expected):
    assert decode(data) == expected


def test_counts_the_bytes_cannot_hold_are_refused_with_the_report(capfd):
    struct = b"\x08\x19\x12\x02\x01\x01" + _field(6, b"a") * 1_000_000
    text = "ORVANE_Array: elements holds 0 entries where the dimensions need 1000000"
    with pytest.raises(ValueError) as raised:
        decode(_field(1, struct))
    assert str(raised.value) == text
    assert capfd.readouterr().err == REPORT % text


def test_non_contiguous_buffer_is_not_accepted():
    with pytest.raises(ValueError) as raised:
        decode(memoryview(b"abcdef")[::2])
    assert str(raised.value) == "args invalid"


def test_hostile_bytes_never_crash(capfd):
    seeds = [
        w.result([w.double([1.0, 2.0]), w.char("abc"), w.string(["x", None]),
                  w.cell([w.double([3.0]), w.char("d")])]),
        w.result(error=w.error("message", "id:x", [("file", "name", 10)])),
        w.result([w.struct({"a": w.double([1.0]), "b": w.char("q")})]),
    ]
    rng = random.Random(20240611)
    for _ in range(3000):
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 4)):
            action = rng.randrange(3)
            if action == 0 and data:
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
            elif action == 1 and data:
                del data[rng.randrange(len(data)):]
            else:
                data.insert(rng.randrange(len(data) + 1), rng.randrange(256))
        try:
            got = decode(bytes(data))
        except (ValueError, TypeError):
            continue
        assert isinstance(got, (list, dict))
    capfd.readouterr()
