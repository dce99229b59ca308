"""The engine's "dictionary" value objects to orvane.dictionary: both forms, typed and cell sides,
element kinds, nesting, refusals, passing back and round trips."""
import collections
import math

import pytest

import orvane
import orvanemultidimarrayforpython as ox
import tandrel
import wirefixture as w
from calls import decode_field, decode_one, encode_one, round_trip

D = orvane.dictionary


def column(make, values):
    return make(values, dims=(len(values), 1))


def cells(*elements):
    return w.cell(elements, dims=(len(elements), 1))


def pairs(value):
    assert type(value) is D
    return list(value.items())


DECODED = {
    "unconfigured": (w.unconfigured_dictionary(), []),
    "unconfigured_other_version": (w.unconfigured_dictionary(version=7), []),
    "no_fields": (w.value_object("dictionary", {"data": w.struct({})}), []),
    "key_without_elements": (w.dictionary(w.double([], dims=(0, 0)), w.string([], dims=(0, 0))), []),
    "cell_key_without_elements": (w.dictionary(w.cell([], dims=(0, 1)), w.cell([], dims=(0, 1))), []),
    "one_pair": (w.dictionary(w.string("a"), w.double(1.5)), [("a", 1.5)]),
    "doubles_to_strings": (w.dictionary(column(w.double, [1.0, 2.0]), column(w.string, ["a", "b"])),
                           [(1.0, "a"), (2.0, "b")]),
    "int64_cell_keys": (w.dictionary(cells(w.int64(1), w.int64(2)), column(w.string, ["a", "b"]), False),
                        [(1, "a"), (2, "b")]),
    "mixed_cell_keys": (w.dictionary(cells(w.double(1.0), w.string("k")), column(w.string, ["a", "b"])),
                        [(1.0, "a"), ("k", "b")]),
    # Column-major: element (1, 0) comes second.
    "matrix_sides": (w.dictionary(w.double([1.0, 2.0, 3.0, 4.0], dims=(2, 2)),
                                  w.cell([w.char("p"), w.char("q"), w.char("r"), w.char("s")], dims=(2, 2))),
                     [(1.0, "p"), (2.0, "q"), (3.0, "r"), (4.0, "s")]),
    "missing_strings": (w.dictionary(column(w.string, [None, "b"]), column(w.string, ["a", None])),
                        [(None, "a"), ("b", None)]),
    # Keys equal in Python collapse: the first key object stays, with the later value.
    "equal_keys": (w.dictionary(cells(w.int64(1), w.double(1.0), w.logical(True)), column(w.string, ["a", "b", "c"])),
                   [(1, "c")]),
    "element_kinds": (w.dictionary(
        cells(w.int8(-1), w.uint64(2**64 - 1), w.single(0.5), w.complex_int16(3 + 4j), w.logical(False), w.char("z")),
        w.cell([w.uint8(7), w.int32(-8), w.double(math.inf), w.complex_double(1j), w.logical(True), w.char("")],
               dims=(6, 1))),
        [(-1, 7), (2**64 - 1, -8), (0.5, math.inf), (3 + 4j, 1j), (False, True), ("z", "")]),
    "typed_logical_and_int_sides": (w.dictionary(w.int16([5, 6], dims=(2, 1)), w.logical([True, False], dims=(2, 1))),
                                    [(5, True), (6, False)]),
    "char_column_key": (w.dictionary(w.char("ab", dims=(2, 1)), column(w.double, [1.0, 2.0])),
                        [("a", 1.0), ("b", 2.0)]),
    "cell_values_go_through_the_maps": (w.dictionary(column(w.string, ["a", "b", "c"]),
                                                     cells(w.double([1.0, 2.0]), w.cell([w.double(3.0)]),
                                                           w.struct({"f": w.double(4.0)}))),
                                        [("a", "OXPY"), ("b", [3.0]), ("c", {"f": 4.0})]),
}


@pytest.mark.parametrize("array, expected", DECODED.values(), ids=DECODED.keys())
@pytest.mark.parametrize("position", [decode_one, decode_field, lambda a: decode_one(w.cell([a]))[0]],
                         ids=["output", "field", "in_cell"])
def test_decoded_pairs_in_element_order(array, expected, position):
    got = pairs(position(array))
    assert [k for k, _ in got] == [k for k, _ in expected]
    for (key, value), (want_key, want_value) in zip(got, expected):
        assert type(key) is type(want_key)
        if want_value == "OXPY":
            assert type(value) is ox.double and value.tolist() == [[1.0, 2.0]]
        else:
            assert type(value) is type(want_value) and value == want_value


def test_nested_dictionaries_come_back_as_dictionaries():
    inner = w.dictionary(w.string("x"), w.double(1.0))
    value = decode_one(w.dictionary(column(w.string, ["in", "empty"]), cells(inner, w.unconfigured_dictionary()),
                                    True, False))
    assert pairs(value) == [("in", D(x=1.0)), ("empty", D())]
    assert type(value["in"]) is D


def test_equal_keys_keep_the_first_key_object():
    value = decode_one(DECODED["equal_keys"][0])
    (key,) = value.keys()
    assert type(key) is int


NOT_A_DICTIONARY = "conversion of this dictionary to a orvane.dictionary not supported"

REFUSED = {
    "struct_values": (w.dictionary(column(w.string, ["a", "b"]), w.struct([{"f": w.double(1)}, {"f": w.double(2)}],
                                                                             dims=(2, 1))),
                      ValueError, NOT_A_DICTIONARY),
    "struct_key": (w.dictionary(w.struct({"f": w.double(1)}), w.double(1.0)), ValueError, NOT_A_DICTIONARY),
    "object_values": (w.dictionary(column(w.string, ["a", "b"]), w.value_object("pkg.T", [{}, {}], dims=(2, 1))),
                      ValueError, NOT_A_DICTIONARY),
    "handle_values": (w.dictionary(column(w.string, ["a", "b"]), w.handle("pkg.H", [1, 2], dims=(2, 1))),
                      ValueError, NOT_A_DICTIONARY),
    "values_fewer_than_keys": (w.dictionary(column(w.double, [1.0, 2.0]), w.double(1.0)), ValueError,
                               NOT_A_DICTIONARY),
    "values_more_than_keys": (w.dictionary(w.double(1.0), column(w.double, [1.0, 2.0])), ValueError,
                              NOT_A_DICTIONARY),
    "sparse_key": (w.dictionary(w.sparse((2, 1), {(0, 0): 1.0}), column(w.double, [1.0, 2.0])), TypeError,
                   "conversion of ORVANE sparse array to Python not supported"),
    "enum_value": (w.dictionary(column(w.double, [1.0, 2.0]), w.enum("pkg.E", ["a", "b"], dims=(2, 1))), TypeError,
                   "conversion of ORVANE data type 29 to Python not supported"),
    # The lookup fails at once, also where there are no pairs to convert.
    "enum_value_without_pairs": (w.dictionary(w.double([], dims=(0, 0)), w.enum("pkg.E", [], dims=(0, 0))),
                                 TypeError, "conversion of ORVANE data type 29 to Python not supported"),
    "sparse_value_without_pairs": (w.dictionary(w.double([], dims=(0, 0)), w.sparse((0, 0), {})), TypeError,
                                   "conversion of ORVANE sparse array to Python not supported"),
    "list_key": (w.dictionary(cells(w.double(1.0), w.cell([w.double(1.0)])), column(w.double, [1.0, 2.0])),
                 TypeError, "unhashable type: 'list'"),
    "array_key": (w.dictionary(cells(w.double([1.0, 2.0])), w.double(1.0)), TypeError,
                  "unhashable type: 'orvane.double'"),
    "dictionary_key": (w.dictionary(cells(w.unconfigured_dictionary()), w.double(1.0)), TypeError,
                       "unhashable type: 'orvane.dictionary'"),
}


@pytest.mark.parametrize("array, error, text", REFUSED.values(), ids=REFUSED.keys())
def test_refusals_with_their_exact_errors(array, error, text):
    for wrapped in (array, w.cell([w.double(1.0), array])):
        with pytest.raises(error) as info:
            decode_one(wrapped)
        assert type(info.value) is error and str(info.value) == text


def test_a_dictionary_object_without_data_is_refused():
    with pytest.raises(ValueError, match="data"):
        decode_one(w.value_object("dictionary", {"x": w.double(1.0)}))


ONE = dict(w.dictionary(w.string("a"), w.double(1.0)).objects[0])
NOT_ONE = {
    "two": w.value_object("dictionary", [ONE, ONE], dims=(1, 2)),
    "none": w.value_object("dictionary", [], dims=(0, 0)),
    "two_by_two": w.value_object("dictionary", [ONE] * 4, dims=(2, 2)),
}


@pytest.mark.parametrize("array", NOT_ONE.values(), ids=NOT_ONE.keys())
def test_an_array_of_other_than_one_dictionary_comes_back_as_a_generic_object(array):
    proxy = decode_field(array)
    assert type(proxy) is orvane.object
    assert encode_one(proxy) == array


SENT = {
    "unconfigured": D(),
    "doubles_to_strings": D({1.0: "a", 2.0: "b"}),
    "mixed_keys": D({1.0: "a", "k": "b"}),
    "int_keys_and_values": D({1: 10, 2: 20, -3: 30}),
    "bools": D({True: False}),
    "nested": D(a=D(b=D(c="d")), e=D()),
    "complex_and_none_free": D({1j: 2 + 0j, "x": 0.5}),
    "one_element_containers": D(l=["two"], s={"f": 1.0}),
}


@pytest.mark.parametrize("sent", SENT.values(), ids=SENT.keys())
def test_round_trips_keep_pairs_types_and_order(sent):
    back = round_trip(sent)
    assert type(back) is D
    assert [(type(k), k) for k in back.keys()] == [(type(k), k) for k in sent.keys()]
    assert back == sent


@pytest.mark.parametrize("sent", SENT.values(), ids=SENT.keys())
def test_a_decoded_dictionary_passed_back_gives_the_same_value_object(sent):
    array = encode_one(sent)
    assert encode_one(decode_one(array)) == array


def test_engine_dictionaries_keep_their_pairs_through_python():
    sent = w.dictionary(column(w.double, [1.0, 2.0, 3.0]), column(w.string, ["a", "", "c"]))
    assert encode_one(decode_one(sent)) == sent


def test_decoding_and_failures_half_way_leave_nothing_behind(leak_check):
    good = w.result([w.dictionary(column(w.string, ["a", "b"]),
                                  cells(w.double(1.0), w.dictionary(w.string("x"), column(w.string, ["y"])))),
                     w.cell([w.unconfigured_dictionary()])])
    bad_value = w.result([w.dictionary(column(w.string, ["a", "b", "c"]),
                                       cells(w.double(1.0), w.char("v"), w.struct([{"f": w.double(1.0)}] * 2)))])
    bad_key = w.result([w.dictionary(cells(w.char("k"), w.string("j"), w.cell([])), column(w.double, [1.0, 2.0, 3.0]))])

    def cycle():
        tandrel.serialized_str_to_py(good)
        for bad, error in ((bad_value, ValueError), (bad_key, TypeError)):
            try:
                tandrel.serialized_str_to_py(bad)
            except error:
                pass
            else:
                raise AssertionError("the result was not refused")

    leak_check(cycle, probes=(good, bad_value, bad_key), rounds=3000)


def test_a_chainmap_through_the_engine_comes_back_in_merge_order():
    back = round_trip(collections.ChainMap({"b": 1.0}, {"a": 2.0, "b": 3.0}))
    assert pairs(back) == [("b", 1.0), ("a", 2.0)]
