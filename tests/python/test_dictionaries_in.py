"""Mappings to the engine's "dictionary" value objects: the storage of each side with its flags,
every source kind and its refusals, nesting, re-entrance and leaks."""
import collections
import collections.abc
import os
import subprocess
import sys
import textwrap
import threading
import time
import types

import pytest

import orvane
import orvanemultidimarrayforpython as ox
import tandrel
import wirefixture as w
from calls import encode_one
from conftest import needs_numpy

D = orvane.dictionary
UNCONFIGURED = w.unconfigured_dictionary()


def column(make, values):
    """An n-by-1 array of the values."""
    return make(values, dims=(len(values), 1))


def cells(*elements):
    return w.cell(elements, dims=(len(elements), 1))


def one(element):
    return w.cell([element], dims=(1, 1))


def key_tuple(*items):
    return w.cell([w.int64(i) for i in items])


STORAGE = {
    # One pair: a side of one element of the kinds kept out of cells is stored as it is.
    "float_key_str_value": (D({1.0: "x"}), w.double(1.0), w.string("x"), True, True),
    "str_key_float_value": (D(a=2.5), w.string("a"), w.double(2.5), True, True),
    "int_key": (D({1: "x"}), one(w.int64(1)), w.string("x"), False, True),
    "bool_key": (D({True: "x"}), one(w.logical(True)), w.string("x"), False, True),
    "tuple_key_list_value": (D({(1, 2): [1, 2, 3]}), one(key_tuple(1, 2)),
                             one(w.cell([w.int64(1), w.int64(2), w.int64(3)])), True, True),
    "dict_value": (D(s={"f": 1.0}), w.string("s"), one(w.struct({"f": w.double(1.0)})), True, False),
    "nested_dictionary": (D(n=D(m=1.0)), w.string("n"), one(w.dictionary(w.string("m"), w.double(1.0))),
                          True, False),
    "complex_value": (D(c=1 + 2j), w.string("c"), one(w.complex_double(1 + 2j)), True, False),
    # Kept out of cells by their kind, but not of one element: cells all the same, combined.
    "several_doubles_value": (D({(1, 2): ox.double([1.0, 2.0, 3.0])}), one(key_tuple(1, 2)),
                              one(w.double([1.0, 2.0, 3.0])), True, True),
    "empty_double_value": (D({(1, 2): ox.double([])}), one(key_tuple(1, 2)), one(w.double([], dims=(1, 0))),
                           True, True),
    "empty_single_value": (D({(1, 2): ox.single([])}), one(key_tuple(1, 2)), one(w.single([], dims=(1, 0))),
                           True, True),
    "empty_bytes_key": (D({b"": 1.0}), one(w.uint8([], dims=(1, 0))), w.double(1.0), True, True),
    "bytes_key": (D({b"ab": 1.0}), one(w.uint8([97, 98])), w.double(1.0), False, True),
    # Two pairs or more.
    "doubles_to_strings": (D({1.0: "a", 2.0: "b"}), column(w.double, [1.0, 2.0]), column(w.string, ["a", "b"]),
                           True, True),
    "mixed_keys": (D({1.0: "a", "k": "b"}), cells(w.double(1.0), w.string("k")), column(w.string, ["a", "b"]),
                   True, True),
    "int_keys": (D({1: "a", 2: "b"}), cells(w.int64(1), w.int64(2)), column(w.string, ["a", "b"]), False, True),
    # A bool is an int: homogeneous (a cell by the int kind, not combined); an int among bools is not.
    "bool_among_ints": (D(a=1, b=True), column(w.string, ["a", "b"]), cells(w.int64(1), w.logical(True)),
                        True, False),
    "int_among_bools": (D(a=True, b=1), column(w.string, ["a", "b"]), cells(w.logical(True), w.int64(1)),
                        True, True),
    "tuple_keys": (D({(1, 2): 1.0, (3,): 2.0}), cells(key_tuple(1, 2), key_tuple(3)), column(w.double, [1.0, 2.0]),
                   True, True),
    "dictionaries_as_values": (D(a=D(), b=D(x=1.0)), column(w.string, ["a", "b"]),
                               cells(UNCONFIGURED, w.dictionary(w.string("x"), w.double(1.0))), True, False),
    # A typed side meets an element of other than one element: the whole arrays in a cell.
    "later_value_of_two": (D({(1, 2): ox.double([1.0]), (3, 4): ox.double([2.0, 3.0]), (5, 6): ox.double([4.0])}),
                           cells(key_tuple(1, 2), key_tuple(3, 4), key_tuple(5, 6)),
                           cells(w.double(1.0), w.double([2.0, 3.0]), w.double(4.0)), True, True),
    "first_value_of_two": (D({(1, 2): ox.double([1.0, 2.0]), (3, 4): ox.double([3.0])}),
                           cells(key_tuple(1, 2), key_tuple(3, 4)),
                           cells(w.double([1.0, 2.0]), w.double(3.0)), True, True),
    "first_value_empty": (D({(1, 2): ox.double([]), (3, 4): ox.double([5.0])}), cells(key_tuple(1, 2), key_tuple(3, 4)),
                          cells(w.double([], dims=(1, 0)), w.double(5.0)), True, True),
}


@pytest.mark.parametrize("mapping, key, value, key_combined, value_combined", STORAGE.values(), ids=STORAGE.keys())
def test_storage_of_each_side_with_its_flags(mapping, key, value, key_combined, value_combined):
    assert encode_one(mapping) == w.dictionary(key, value, key_combined, value_combined)


class KeysMapping(collections.abc.Mapping):
    """A mapping that is no dict."""

    def __init__(self, data):
        self._data = data

    def __getitem__(self, key):
        return self._data[key]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)


class DictSub(dict):
    pass


class UserDict(collections.abc.Mapping):
    """A mapping merely named like the standard library's: its "data" is what it is given."""

    def __init__(self, data):
        self.data = data

    def __getitem__(self, key):
        return self.data[key]

    def __iter__(self):
        return iter(self.data)

    def __len__(self):
        return 1


def deleted_items():
    d = D(a=1.0, b=2.0, c=3.0, d=4.0)
    del d["b"]
    del d["a"]
    d["a"] = 5.0
    return d


AB = w.dictionary(column(w.string, ["a", "b"]), column(w.double, [1.0, 2.0]))
# Types merely named like the proxy: never read as one.
NamedMapping = type("orvane.dictionary", (dict,), {"__module__": "builtins"})
NamedPlain = type("orvane.dictionary", (), {"__module__": "builtins"})

SOURCES = {
    "dictionary": (D(a=1.0, b=2.0), AB),
    "dict_subclass": (DictSub(a=1.0, b=2.0), AB),
    "userdict": (collections.UserDict(a=1.0, b=2.0), AB),
    "named_userdict": (UserDict({"a": 1.0, "b": 2.0}), AB),
    "named_like_the_proxy": (NamedMapping(a=1.0, b=2.0), AB),
    "chainmap_first_map_first": (collections.ChainMap({"b": 1.0}, {"a": 2.0, "b": 3.0}),
                                 w.dictionary(column(w.string, ["b", "a"]), column(w.double, [1.0, 2.0]))),
    "chainmap_of_one": (collections.ChainMap({"a": 1.0, "b": 2.0}), AB),
    "deleted_items": (deleted_items(), w.dictionary(column(w.string, ["c", "d", "a"]),
                                                    column(w.double, [3.0, 4.0, 5.0]))),
    # Without pairs, whatever the source.
    "empty_dictionary": (D(), UNCONFIGURED),
    "empty_dict_subclass": (DictSub(), UNCONFIGURED),
    "empty_userdict": (collections.UserDict(), UNCONFIGURED),
    "empty_chainmap": (collections.ChainMap(), UNCONFIGURED),
    "chainmap_of_empty_maps": (collections.ChainMap({}, {}), UNCONFIGURED),
    "empty_mappingproxy": (types.MappingProxyType({}), UNCONFIGURED),
    "empty_mapping": (KeysMapping({}), UNCONFIGURED),
    "userdict_with_empty_list": (UserDict([]), UNCONFIGURED),
    "userdict_with_empty_tuple": (UserDict(()), UNCONFIGURED),
}


@pytest.mark.parametrize("source, expected", SOURCES.values(), ids=SOURCES.keys())
def test_every_source_kind(source, expected):
    assert encode_one(source) == expected


def test_a_chainmap_is_merged_first_map_first_unlike_the_constructor():
    chain = collections.ChainMap({"b": 1.0}, {"a": 2.0, "b": 3.0})
    assert D(chain).keys() == ["a", "b"]
    assert encode_one(chain) == SOURCES["chainmap_first_map_first"][1]
    assert encode_one(D(chain)) == w.dictionary(column(w.string, ["a", "b"]), column(w.double, [2.0, 1.0]))


def test_dictionaries_nest_in_containers_and_one_another():
    inner = D(x=1.0)
    expected = w.dictionary(w.string("x"), w.double(1.0))
    assert encode_one([inner, (inner,)]) == w.cell([expected, w.cell([expected])])
    assert encode_one({"f": inner}) == w.struct({"f": expected})
    c = w.dictionary(w.string("c"), w.double(1.0))
    b = w.dictionary(w.string("b"), one(c), True, False)
    assert encode_one(D(a=D(b=D(c=1.0)))) == w.dictionary(w.string("a"), one(b), True, False)
    assert inner.todict() == {"x": 1.0}


def chainmap_without_maps():
    chain = collections.ChainMap()
    del chain.maps
    return chain


def chainmap_with_maps(maps):
    chain = collections.ChainMap()
    chain.maps = maps
    return chain


def userdict_without_data():
    u = collections.UserDict(a=1.0)
    del u.data
    return u


class LengthFails(KeysMapping):
    def __len__(self):
        raise OverflowError("no length")


NULL = "passing null Python object pointer to ORVANE not supported"
Point = collections.namedtuple("Point", "x y")


class ListSub(list):
    pass


REFUSED = {
    "chainmap_without_maps": (chainmap_without_maps(), IndexError, "unable to retrieve attribute 'maps'"),
    "chainmap_maps_empty": (chainmap_with_maps([]), IndexError,
                            "length of 'maps' in ChainMap object is 0; a value of 1 or greater is expected"),
    "chainmap_maps_a_tuple": (chainmap_with_maps(({"a": 1.0},)), IndexError,
                              "length of 'maps' in ChainMap object is -1; a value of 1 or greater is expected"),
    "chainmap_map_not_mergeable": (collections.ChainMap({"a": 1.0}, 5), AttributeError,
                                   "'int' object has no attribute 'keys'"),
    "userdict_without_data": (userdict_without_data(), IndexError, NULL),
    "named_tuple": (Point(1, 2), IndexError, NULL),
    "list_subclass": (ListSub([1]), IndexError, NULL),
    "named_like_the_proxy_no_mapping": (NamedPlain(), IndexError, NULL),
    "userdict_with_int_data": (UserDict(5), IndexError,
                               "conversion of object of type 'int' to a ORVANE dictionary not supported"),
    "userdict_with_list_data": (UserDict([("a", 1.0)]), IndexError, "unable to iterate over 'list' object"),
    "mapping_with_items": (KeysMapping({"a": 1.0}), IndexError,
                           "unable to iterate over 'test_dictionaries_in.KeysMapping' object"),
    "mappingproxy_with_items": (types.MappingProxyType({"a": 1.0}), IndexError,
                                "unable to iterate over 'mappingproxy' object"),
    # A range offers item access: the interpreter counts it a mapping.
    "range": (range(3), IndexError, "unable to iterate over 'range' object"),
    "length_fails": (LengthFails({"a": 1.0}), IndexError,
                     "invalid number of elements in object to be converted to a ORVANE dictionary: -1"),
    "none_value": (D(a=None), TypeError, "passing 'None' to ORVANE not supported"),
    "none_key_later": (D([("a", 1.0), (None, 2.0)]), TypeError, "passing 'None' to ORVANE not supported"),
    "unsupported_value_later": (D(a=1.0, b=object()), TypeError,
                                "conversion of Python data type 'object' to ORVANE not supported"),
    "unexpected_key": (D({b"": 1.0, b"x": 2.0}), IndexError, "unexpected key"),
    "unexpected_value": (D({(1, 2): ox.single([]), (3, 4): ox.single([1.0])}), IndexError, "unexpected value"),
    "scalar_key_list_value": (D(a=[1, 2, 3]), ValueError,
                              "dimensions of the key and value must be the same, or the value must be scalar"),
    "scalar_key_list_value_later": (D(a=1.0, b=[1, 2, 3]), ValueError,
                                    "dimensions of the key and value must be the same, or the value must be scalar"),
    # The dimension check comes before the storage of a side is settled.
    "scalar_key_empty_value": (D(a=ox.single([]), b=ox.single([])), ValueError,
                               "dimensions of the key and value must be the same, or the value must be scalar"),
}


@pytest.mark.parametrize("wrap", [lambda v: v, lambda v: [v], lambda v: D(outer=v)], ids=["alone", "in_list", "nested"])
@pytest.mark.parametrize("value, error, text", REFUSED.values(), ids=REFUSED.keys())
def test_refusals_with_their_exact_errors(value, error, text, wrap):
    with pytest.raises(error) as info:
        tandrel.py_to_serialized_str((wrap(value),))
    assert type(info.value) is error and str(info.value) == text


@needs_numpy
def test_an_element_of_another_kind_than_its_typed_side_fails_with_the_library_text():
    import numpy as np
    with pytest.raises(ValueError, match="^An array of kind 10 cannot be viewed as an array of kind 4\\.$"):
        encode_one(D(a=np.array(1.0), b=np.array(2, dtype=np.int32)))
    # Of other than one element it goes to a cell instead, whatever its kind.
    assert encode_one(D({(1, 2): np.array(1.0), (3, 4): np.array([2, 3], dtype=np.int32)})) == w.dictionary(
        cells(key_tuple(1, 2), key_tuple(3, 4)), cells(w.double(1.0), w.int32([2, 3])), True, True)


def test_a_dictionary_holding_itself_is_refused_with_recursion_error():
    d = D(a=1.0)
    d["me"] = d
    with pytest.raises(RecursionError):
        encode_one(d)
    d.clear()


def named_userdict_running_code():
    class UserDict(collections.abc.Mapping):
        """Named like the standard library's, so that the conversion reads its "data", and reading
        it runs the action."""

        def __init__(self, action):
            self.action = action

        @property
        def data(self):
            self.action()
            return {"inner": 1.0}

        def __getitem__(self, key):
            return self.data[key]

        def __iter__(self):
            return iter(["inner"])

        def __len__(self):
            return 1

    return UserDict


Growing = named_userdict_running_code()


INNER = w.dictionary(w.string("inner"), w.double(1.0))


@pytest.mark.parametrize("change", [
    lambda d: [d.__setitem__("grow%d" % i, float(i)) for i in range(50)],
    lambda d: d.clear(),
    lambda d: [d.__delitem__(k) for k in list(d.keys()) if k != "v"],
], ids=["grows", "cleared", "shrinks"])
def test_a_value_that_changes_the_dictionary_being_converted_sees_the_pairs_taken_first(change):
    d = D(a=1.0)
    d["v"] = Growing(lambda: change(d))
    d["z"] = 2.0
    assert encode_one(d) == w.dictionary(column(w.string, ["a", "v", "z"]),
                                         cells(w.double(1.0), INNER, w.double(2.0)), True, True)


def test_a_conversion_started_by_a_value_while_another_runs():
    inner_results = []

    def convert_inside():
        inner_results.append(encode_one(D(x=1.0, y=D(q="r"))))

    d = D(a=Growing(convert_inside), b=Growing(convert_inside))
    assert encode_one(d) == w.dictionary(column(w.string, ["a", "b"]), cells(INNER, INNER), True, False)
    assert inner_results == [w.dictionary(column(w.string, ["x", "y"]),
                                          cells(w.double(1.0), w.dictionary(w.string("q"), w.string("r"))),
                                          True, True)] * 2


def test_conversions_on_two_threads_keep_their_own_state():
    # Reading "data" lets the other thread run in the middle of a conversion.
    def pause():
        time.sleep(0.0005)

    def work(name, results):
        d = D([(name + str(i), Growing(pause) if i % 3 == 0 else float(i)) for i in range(12)])
        for _ in range(20):
            results.append(encode_one(d))

    outcomes = {"p": [], "q": []}
    threads = [threading.Thread(target=work, args=(name, outcomes[name])) for name in outcomes]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, results in outcomes.items():
        keys = column(w.string, [name + str(i) for i in range(12)])
        values = cells(*[INNER if i % 3 == 0 else w.double(float(i)) for i in range(12)])
        assert results == [w.dictionary(keys, values, True, True)] * 20


HOSTILE = textwrap.dedent("""
    import collections, orvane, tandrel
    D = orvane.dictionary
    Named = type("orvane.dictionary", (dict,), {"__module__": "builtins"})
    NamedPlain = type("orvane.dictionary", (), {"__module__": "builtins"})
    ChainMap = type("ChainMap", (dict,), {"maps": [{"a": 1.0}, 7]})
    UserDict = type("UserDict", (), {"__getitem__": lambda self, k: 1, "__len__": lambda self: 1})
    for value in (Named(a=1.0), NamedPlain(), ChainMap(), UserDict(), D(x=Named(a=1.0))):
        for attempt in (lambda: tandrel.py_to_serialized_str((value,)), lambda: D(value), lambda: D() == value):
            try:
                attempt()
            except Exception:
                pass
    left, right = D(), D()
    class Emptying:
        __hash__ = object.__hash__
        def __eq__(self, other):
            left.clear(); right.clear(); return True
    for d in (left, right):
        for k in range(20):
            d[k] = Emptying()
    left == right
    grown = D(a=1.0)
    class Grow(dict):
        @property
        def data(self):
            for i in range(1000):
                grown[i] = float(i)
            return {}
    Grow.__name__ = "UserDict"
    grown["g"] = Grow()
    tandrel.py_to_serialized_str((grown,))
    it = iter(grown)
    next(it)
    grown.clear()
    try:
        next(it)
    except RuntimeError:
        pass
    print("survived")
""")


def test_hostile_values_under_the_debug_allocator():
    env = dict(os.environ, PYTHONMALLOC="debug")
    done = subprocess.run([sys.executable, "-c", HOSTILE], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "survived"


def test_round_trips_and_failures_half_way_leave_nothing_behind(leak_check):
    probe_key, probe_value = "probe-key", [1.0]
    good = D([(probe_key, 1.0), ("b", probe_value), ("c", D(x=2.0))])
    bad = D([(probe_key, 1.0), ("b", probe_value), ("c", None)])
    chain = collections.ChainMap({probe_key: 1.0}, {"z": probe_value})

    def cycle():
        tandrel.serialized_str_to_py(w.result(w.decode_params(tandrel.py_to_serialized_str((good, chain)))[1]))
        try:
            tandrel.py_to_serialized_str((bad,))
        except TypeError:
            pass

    leak_check(cycle, probes=(probe_key, probe_value, good, bad, chain), rounds=3000)
