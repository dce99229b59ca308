"""The Python wire fixture and libsarnit agree: each decodes what the other writes to the same arrays."""

import math
import os
import subprocess

import pytest

import wirefixture as w

TOOL = os.path.join(os.environ.get("TANDREL_BUILD_DIR", ""), "bin", "sarnit_roundtrip")


def run_tool(*args, data=b""):
    done = subprocess.run([TOOL, *args], input=data, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode()


def numeric_sample(kind, is_complex):
    return w.flat(kind, [complex(1, 2), complex(3, 4)] if is_complex else [1, 2], (1, 2))


# The same arrays, in the same order, as the tool's sample set.
SAMPLES = [("empty", w.empty())]
SAMPLES += [(k, numeric_sample(k, False)) for k in
            ("double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64")]
SAMPLES += [("complex_" + k, numeric_sample("complex_" + k, True)) for k in
            ("double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64")]
SAMPLES += [
    ("double_specials", w.double([1.5, -0.0, math.nan, math.inf, -math.inf, 6], (2, 3))),
    ("double_0x3", w.double([], (0, 3))),
    ("int64_limits", w.int64([-2**63, 2**63 - 1], (2, 1))),
    ("logical", w.logical([True, False, False, True], (2, 2))),
    ("char", w.char("h\u00e9llo")),
    ("char_lone_surrogate", w.char("a\ud800b")),
    ("char_matrix", w.char("abcdef", (2, 3))),
    ("string", w.string(["abc", None, "\udc00", ""])),
    ("string_3d", w.string(["a", "b", "c", "d", "e", "f", "g", None], (2, 2, 2))),
    ("cell", w.cell([w.double(7), w.char("x"), w.cell([w.string("in")])])),
    ("cell_0x3", w.cell([], (0, 3))),
    ("struct", w.struct([{"b": w.double(1), "a": w.char("one")}, {"b": w.double(2), "a": w.char("two")}])),
    ("struct_no_fields", w.struct({})),
    ("struct_0x1", w.struct([], (0, 1), field_names=["x"])),
    ("datetime", w.value_object("datetime", {"data": w.double([1, 2, 3, 4, 5, 6], (2, 3))},
                                external_dims=(2, 3),
                                array_props={"Format": w.char("yyyy-MM-dd"), "TimeZone": w.char("UTC")})),
    ("value_objects", w.value_object(
        "pkg.Thing",
        [{"a": w.double(1), "b": w.char("x")},
         {"inner": w.value_object("pkg.Inner", {"z": w.string("deep")})}],
        array_props={"Meta": w.struct({"k": w.char("v")})})),
    ("handle", w.handle("pkg.Handle", [1, 2, 2**64 - 1])),
    ("enum", w.enum("pkg.Colour", ["red", "green"])),
    ("sparse_double", w.sparse((3, 4), {(0, 0): 1.5, (2, 0): -2.0, (1, 2): 3.0})),
    ("sparse_logical", w.sparse((2, 2), {(1, 0): True}, "logical")),
    ("sparse_complex_double", w.sparse((2, 2), {(0, 0): 1 - 1j, (1, 1): 2 + 0.5j}, "complex_double")),
    ("sparse_single", w.sparse((2, 1), {(1, 0): 4.0}, "single")),
    ("sparse_complex_single", w.sparse((1, 2), {(0, 1): 1j}, "complex_single")),
    ("sparse_empty", w.sparse((0, 0), {})),
] + [("opaque_%d" % k, w.opaque(k, (2, 2))) for k in (26, 33, 34, 35)]


@pytest.fixture(scope="module")
def tool():
    if not os.access(TOOL, os.X_OK):
        pytest.skip("sarnit_roundtrip is not built")
    code, out, err = run_tool("--names")
    assert code == 0, err
    assert out.decode().split() == [name for name, _ in SAMPLES]
    return TOOL


def test_arrays_written_in_cpp_read_as_described(tool):
    code, out, err = run_tool("--samples")
    assert code == 0, err
    nargout, args = w.decode_params(out)
    assert nargout == 3
    assert len(args) == len(SAMPLES)
    for (name, expected), got in zip(SAMPLES, args):
        assert got == expected, name


def test_arrays_described_in_python_decode_in_cpp_to_the_same_arrays(tool):
    code, out, err = run_tool("--compare", data=w.result([a for _, a in SAMPLES]))
    assert code == 0, err
    assert out.decode().splitlines() == ["%s equal" % name for name, _ in SAMPLES]


def test_cpp_reencodes_fixture_results_exactly(tool):
    outputs = [a for _, a in SAMPLES]
    failure = w.error("went wrong", "pkg:id", [("f.m", "fn", 0), w.Frame("g.m", "gn", -1)], "report")
    data = w.result(outputs, failure)
    code, out, err = run_tool(data=data)
    assert code == 0, err
    assert out == data
    assert w.decode_result(out) == (outputs, failure)


@pytest.mark.parametrize("bad", [
    w.Arr(4, (1, 2), b"\0" * 8),                                  # data shorter than the dimensions
    w.Arr(99),                                                    # unknown kind
    w.Arr(24, (1, 2), elements=(w.double(1),)),                   # too few cells
    w.Arr(25, (1, 1), elements=(w.double(1),) * 2, field_names=("a", "a")),
    w.Arr(31, (2, 2), sparse=w.Sparse((5,), (0, 1, 1), b"\0" * 8)),
    w.Arr(4, (2**32, 2**32)),
])
def test_cpp_refuses_inconsistent_fixture_messages(tool, bad):
    code, _, err = run_tool(data=w.result([bad]))
    assert code == 1
    assert err.startswith("ORVANE_Array: ")


def test_descriptions_round_trip_through_messages():
    for name, a in SAMPLES:
        assert w.from_message(w.to_message(a)) == a, name


def test_call_message_edge_cases():
    assert w.params(0) == b"\x08\x00"
    assert w.decode_params(b"\x08\x00") == (0, [])
    assert w.decode_params(b"") == (None, [])
    assert w.result([]) == b""
    assert w.decode_result(b"") == ([], None)
    assert w.result([], w.error(identifier="")) == b"\x12\x02\x12\x00"
    assert w.result([], w.error(stack=[(None, None, 0)])) == b"\x12\x04\x1a\x02\x18\x00"


def test_description_helpers():
    assert w.double(5) == w.Arr(4, (1, 1), b"\0\0\0\0\0\0\x14\x40")
    assert w.double([1, 2, 3], (3,)).dims == (1, 3)
    assert w.double([1, 2], (2, 1, 1)).dims == (2, 1)
    assert w.complex_single([1 + 2j]).values == [1 + 2j]
    assert w.char("a\U0001F600").dims == (1, 3)
    assert w.char("a\ud800").values == "a\ud800"
    assert w.double([math.nan]) == w.double([math.nan])
    assert w.double([0.0]) != w.double([-0.0])
    s = w.struct([{"x": w.double(1)}, {"x": w.double(2)}], (2, 1))
    assert s.fields == [{"x": w.double(1)}, {"x": w.double(2)}]
    with pytest.raises(ValueError):
        w.double([1, 2], (3, 1))
    with pytest.raises(ValueError):
        w.struct([{"x": w.double(1)}, {"y": w.double(2)}])
