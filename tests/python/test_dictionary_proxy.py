"""The orvane.dictionary type: construction from every accepted source and its refusals, the
mapping slots, texts and methods, the iterator, comparison and the type's own rules."""
import collections
import gc
import collections.abc
import re
import types

import pytest

import orvane
import wirefixture as w
from calls import decode_one

D = orvane.dictionary


class DictSub(dict):
    pass


class ListSub(list):
    pass


class TupleSub(tuple):
    pass


Pair = collections.namedtuple("Pair", "key value")


def pairs_of(d):
    return list(d.items())


CONSTRUCTED = {
    "nothing": ((), {}, []),
    "keywords": ((), {"a": 1, "b": 2}, [("a", 1), ("b", 2)]),
    "pairs_last_wins": (([("a", 1), ("b", 2), ("a", 3)],), {}, [("a", 3), ("b", 2)]),
    "any_two_item_sequences": (((("a", 1), ["b", 2], "cd", b"ef"),), {}, [("a", 1), ("b", 2), ("c", "d"), (101, 102)]),
    "list_subclass": ((ListSub([("a", 1)]),), {}, [("a", 1)]),
    "tuple_subclass": ((TupleSub([("a", 1), ("b", 2)]),), {}, [("a", 1), ("b", 2)]),
    "named_tuples": (([Pair("k", 1), Pair("j", 2)],), {}, [("k", 1), ("j", 2)]),
    # The ChainMap's own order (keys of the last map first), the first map's value for each key.
    "chainmap": ((collections.ChainMap({"b": 1}, {"a": 2, "b": 3}),), {}, [("a", 2), ("b", 1)]),
    "userdict": ((collections.UserDict({"u": 1, "v": 2}),), {}, [("u", 1), ("v", 2)]),
    "dictionary": ((D(x=1, y=2),), {}, [("x", 1), ("y", 2)]),
    "dict_subclass": ((DictSub(s=1),), {}, [("s", 1)]),
    "mappingproxy": ((types.MappingProxyType({"m": 1, "n": 2}),), {}, [("m", 1), ("n", 2)]),
    "source_and_keywords": (({"a": 1, "b": 2},), {"a": 9, "c": 3}, [("a", 9), ("b", 2), ("c", 3)]),
    "empty_dict": (({},), {}, []),
}


@pytest.mark.parametrize("args, kwargs, expected", CONSTRUCTED.values(), ids=CONSTRUCTED.keys())
def test_construction_from_every_accepted_source(args, kwargs, expected):
    d = D(*args, **kwargs)
    assert type(d) is D
    assert pairs_of(d) == expected
    assert type(d.todict()) is dict


class KeysMapping(collections.abc.Mapping):
    """A mapping that is no dict: read through keys() and item lookup."""

    def __init__(self, data):
        self._data = data

    def __getitem__(self, key):
        return self._data[key]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)


SOURCES = {
    "dict": lambda src: src,
    "dictionary": D,
    "userdict": collections.UserDict,
    "dict_subclass": DictSub,
    "mappingproxy": types.MappingProxyType,
    "mapping": KeysMapping,
}


@pytest.mark.parametrize("make", SOURCES.values(), ids=SOURCES.keys())
def test_construction_is_a_shallow_copy(make):
    inner = [1]
    plain = {"a": inner, "b": 2}
    source = make(plain)
    d = D(source)
    assert pairs_of(d) == [("a", [1]), ("b", 2)]
    assert d["a"] is inner
    d["c"] = 3
    del d["b"]
    assert list(plain) == ["a", "b"] and "c" not in source


class ItemsFail(collections.abc.Mapping):
    def __getitem__(self, key):
        raise RuntimeError("no items here")

    def __iter__(self):
        return iter(["k"])

    def __len__(self):
        return 1


def userdict_without_data():
    u = collections.UserDict()
    del u.data
    return u


def not_convertible(name):
    return "^" + re.escape("conversion of object of type '%s' to a orvane.dictionary not supported" % name) + "$"


class UserDict:
    """A class merely named like the standard library's; its "data" is what it is given."""

    def __init__(self, data):
        self.data = data


REFUSED = {
    "none": ((None,), TypeError, not_convertible("NoneType")),
    "int": ((5,), TypeError, not_convertible("int")),
    "set": (({1, 2},), TypeError, not_convertible("set")),
    "iterator": ((iter([("a", 1)]),), TypeError, not_convertible("list_iterator")),
    "str": (("ab",), TypeError, not_convertible("str")),
    "bytes": ((b"ab",), TypeError, not_convertible("bytes")),
    "object_proxy": ((decode_one(w.value_object("pkg.Thing")),), TypeError, not_convertible("orvane.object")),
    "userdict_without_data": ((userdict_without_data(),), TypeError, not_convertible("UserDict")),
    # The held object is named: what the "data" of a UserDict is.
    "named_userdict_with_int_data": ((UserDict(5),), TypeError, not_convertible("int")),
    "named_userdict_with_pair_list": ((UserDict([("a", 1)]),), TypeError, not_convertible("list")),
    "chainmap_items_fail": ((collections.ChainMap(ItemsFail()),), ValueError,
                            "^unable to retrieve contents of ChainMap object$"),
    "two_arguments": (({}, {}), TypeError, "^function takes at most 1 argument \\(2 given\\)$"),
    "pair_not_a_sequence": (([1, 2],), TypeError, "^cannot convert dictionary update sequence element #0 to a sequence$"),
    "pair_of_three": (([("a", 1, 2)],), ValueError, "^dictionary update sequence element #0 has length 3; 2 is required$"),
    "unhashable_pair_key": (([([1], 2)],), TypeError, "^unhashable type: 'list'$"),
}


@pytest.mark.parametrize("args, error, text", REFUSED.values(), ids=REFUSED.keys())
def test_refused_sources_raise_their_exact_errors(args, error, text):
    with pytest.raises(error, match=text) as info:
        D(*args)
    assert type(info.value) is error


def test_a_class_merely_named_userdict_with_a_mapping_as_data_is_read_through_it():
    assert pairs_of(D(UserDict({"x": 1}))) == [("x", 1)]
    assert pairs_of(D(UserDict(KeysMapping({"y": 2})))) == [("y", 2)]


def test_mapping_slots_behave_as_on_the_held_dict():
    d = D(a=1)
    assert len(d) == 1 and d["a"] == 1 and "a" in d and "z" not in d
    d["b"] = [2]
    d["a"] = 10
    assert pairs_of(d) == [("a", 10), ("b", [2])] and len(d) == 2
    del d["a"]
    assert pairs_of(d) == [("b", [2])]
    for action in (lambda: d["missing"], lambda: d.__delitem__("missing")):
        with pytest.raises(KeyError) as info:
            action()
        assert info.value.args == ("missing",)
    with pytest.raises(TypeError, match="^unhashable type: 'list'$"):
        d[[1]] = 1
    assert pairs_of(d) == [("b", [2])]


@pytest.mark.parametrize("d, text", [
    (D(a=1), "{'a': 1}"),
    (D(), "{}"),
    (D({1.5: "x", None: [1, "y"]}), "{1.5: 'x', None: [1, 'y']}"),
    (D(outer=D(inner=1)), "{'outer': orvane.dictionary({'inner': 1})}"),
], ids=["one", "empty", "mixed", "nested"])
def test_repr_and_str(d, text):
    assert str(d) == text
    assert repr(d) == "orvane.dictionary(%s)" % text


def test_a_dictionary_holding_itself_has_a_finite_repr():
    d = D()
    d["me"] = d
    assert str(d) == "{'me': orvane.dictionary({...})}"
    assert repr(d) == "orvane.dictionary({'me': orvane.dictionary({...})})"
    d.clear()


def test_methods_give_snapshots_and_plain_copies():
    inner = [1]
    d = D(a=inner, b=2)
    keys, values, items, plain = d.keys(), d.values(), d.items(), d.todict()
    assert (keys, values, items, plain) == (["a", "b"], [[1], 2], [("a", [1]), ("b", 2)], {"a": [1], "b": 2})
    assert type(keys) is list and type(values) is list and type(items) is list and type(plain) is dict
    assert plain["a"] is inner
    d["c"] = 3
    plain["z"] = 0
    assert keys == ["a", "b"] and len(values) == 2 and len(items) == 2 and "c" not in plain and "z" not in d
    assert d.clear() is None
    assert len(d) == 0 and d.keys() == [] and keys == ["a", "b"]


@pytest.mark.parametrize("name, doc", [
    ("clear", "clear deletes all key-value pairs in the dictionary"),
    ("items", "items returns the key-value pairs as a list"),
    ("keys", "keys returns the keys as a list"),
    ("todict", "todict returns a dict with the same key-value pairs as the original"),
    ("values", "values returns the values as a list"),
])
def test_methods_take_no_arguments_and_carry_their_docs(name, doc):
    assert getattr(D, name).__doc__ == doc
    with pytest.raises(TypeError):
        getattr(D(a=1), name)(1)


def test_type_rules():
    assert D.__doc__ == "ORVANE dictionary"
    assert type(iter(D())).__name__ == "dictionary_iter"
    assert type(iter(D())).__doc__ == "Internal iterator object"
    with pytest.raises(TypeError, match="^unhashable type: 'orvane.dictionary'$"):
        hash(D())
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (D,), {})
    with pytest.raises(TypeError):
        type(iter(D()))()


def test_iteration_yields_keys_in_order_and_then_keeps_stopping():
    d = D([("b", 1), ("a", 2), ("c", 3)])
    del d["a"]
    d["a"] = 4
    it = iter(d)
    assert iter(it) is it
    assert list(it) == ["b", "c", "a"]
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(it)
    d["late"] = 5
    with pytest.raises(StopIteration):
        next(it)


def test_an_iterator_outlives_its_dictionary():
    it = iter(D(a=1, b=2))
    assert next(it) == "a"
    assert list(it) == ["b"]


@pytest.mark.parametrize("change", [
    lambda d: d.__setitem__("new", 0),
    lambda d: d.__delitem__("a"),
    lambda d: d.clear(),
], ids=["grown", "shrunk", "cleared"])
def test_an_iterator_over_a_dictionary_that_changed_size_raises_for_good(change):
    d = D(a=1, b=2, c=3)
    it = iter(d)
    assert next(it) == "a"
    change(d)
    for _ in range(2):
        with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
            next(it)


def test_changing_values_while_iterating_is_no_change():
    d = D(a=1, b=2)
    seen = []
    for key in d:
        d[key] = [key]
        seen.append(key)
    assert seen == ["a", "b"] and d.todict() == {"a": ["a"], "b": ["b"]}


NAN = float("nan")


@pytest.mark.parametrize("left, right, equal", [
    (D(a=1, b=[2]), D(a=1, b=[2]), True),
    (D(a=1, b=2), D(b=2, a=1), True),
    (D(), D(), True),
    (D(a=1), D(a=2), False),
    (D(a=1), D(b=1), False),
    (D(a=1), D(a=1, b=2), False),
    # The other value must be of the same type or a subtype: one-sided.
    (D(a=1), D(a=True), True),
    (D(a=True), D(a=1), False),
    (D(a=1), D(a=1.0), False),
    (D(a=NAN), D(a=NAN), True),
    (D(a=float("nan")), D(a=float("nan")), False),
    (D(a=D(b=1)), D(a=D(b=1)), True),
], ids=str)
def test_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


def lookalike():
    return type("orvane.dictionary", (dict,), {"__module__": "builtins"})(a=1)


OTHER_TYPES = "^comparison of objects of type 'orvane.dictionary' with objects of another type not supported$"


@pytest.mark.parametrize("other", [{"a": 1}, None, 1, collections.UserDict(a=1), lookalike()],
                         ids=["dict", "none", "int", "userdict", "named_alike"])
def test_comparison_with_another_type_raises_from_either_side(other):
    for compare in (lambda: D(a=1) == other, lambda: other == D(a=1), lambda: D(a=1) != other):
        with pytest.raises(TypeError, match=OTHER_TYPES):
            compare()


@pytest.mark.parametrize("compare, words", [
    (lambda a, b: a < b, "less than"),
    (lambda a, b: a <= b, "less than or equal to"),
    (lambda a, b: a > b, "greater than"),
    (lambda a, b: a >= b, "greater than or equal to"),
], ids=["lt", "le", "gt", "ge"])
def test_ordering_comparisons_raise(compare, words):
    d = D(a=1)
    with pytest.raises(TypeError, match="^'orvane.dictionary' does not support '%s' comparison$" % words):
        compare(d, d)


class Raises:
    def __eq__(self, other):
        raise ArithmeticError("no comparing")

    __hash__ = object.__hash__


def test_a_value_whose_comparison_raises_fails_the_comparison_with_its_error():
    with pytest.raises(ArithmeticError, match="^no comparing$"):
        D(a=Raises()) == D(a=Raises())


def test_a_comparison_that_empties_both_dictionaries():
    left, right = D(), D()

    class Emptying:
        def __eq__(self, other):
            left.clear()
            right.clear()
            return True

        __hash__ = object.__hash__

    for d in (left, right):
        for key in ("a", "b", "c"):
            d[key] = Emptying()
    assert (left == right) is False
    assert len(left) == 0 and len(right) == 0


class _Witness:
    """Records its own end, so a test can see that the collector reclaimed what held it."""
    ended = []

    def __init__(self, name):
        self.name = name

    def __del__(self):
        _Witness.ended.append(self.name)


@pytest.mark.parametrize("make_cycle", [
    lambda d: d.__setitem__("self", d),
    lambda d: d.__setitem__("loop", [{"back": d}]),
    lambda d: d.__setitem__("iter", iter(d)),
    lambda d: d.__setitem__("other", orvane.dictionary(back=d)),
], ids=["itself", "through-values", "its-iterator", "another-dictionary"])
def test_cycles_through_a_dictionary_are_collected(make_cycle):
    gc.collect()
    _Witness.ended.clear()
    d = orvane.dictionary(witness=_Witness("w"))
    make_cycle(d)
    del d
    gc.collect()
    assert _Witness.ended == ["w"]


def test_a_dictionary_reached_while_its_cycle_is_torn_down_stays_usable():
    seen = []

    class Reader:
        def __del__(self):
            # Runs while the collector breaks the cycle: whatever the dictionary holds by now.
            seen.append((len(self.d), list(self.d.keys()), repr(self.d)))

    d = orvane.dictionary()
    reader = Reader()
    reader.d = d
    d["reader"] = reader
    d["self"] = d
    del d, reader
    gc.collect()
    assert len(seen) == 1


def test_the_dictionary_types_are_still_final_with_the_collector():
    for cls in (orvane.dictionary, type(iter(orvane.dictionary()))):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
