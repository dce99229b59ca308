"""orvane.object proxies passed back through py_to_serialized_str: the array they hold, or the
element they selected, unchanged; lookalikes refused."""
import math

import pytest

import tandrel
import wirefixture as w
from calls import decode, decode_one, encode, encode_one

RICH = w.value_object(
    "pkg.Thing",
    [{"a": w.double([1.0, math.nan]), "b": w.char("x")}, {"c": w.cell([w.string(["s", None])])},
     {"inner": w.value_object("pkg.Inner", {"z": w.handle("pkg.H", [3])})}, {}],
    dims=(2, 2), external_dims=(4, 1),
    array_props={"Meta": w.struct({"k": w.char("v")}), "Scale": w.double(2.0)})
HANDLES = w.handle("pkg.Handle", [11, 12, 13, 14, 15, 16], (2, 3))


@pytest.mark.parametrize("wrap, unwrap", [
    (lambda p: p, lambda a: a),
    (lambda p: [p], lambda a: a.elements[0]),
    (lambda p: (1.5, p), lambda a: a.elements[1]),
    (lambda p: {"key": p}, lambda a: a.fields[0]["key"]),
    (lambda p: [{"deep": [p]}], lambda a: a.elements[0].fields[0]["deep"].elements[0]),
], ids=["alone", "list", "tuple", "dict_value", "nested"])
@pytest.mark.parametrize("array", [RICH, HANDLES], ids=["objects", "handles"])
def test_a_whole_proxy_goes_back_as_the_very_array(array, wrap, unwrap):
    proxy = decode_one(array)
    sent = unwrap(encode_one(wrap(proxy)))
    assert sent == array
    assert sent.external_dims == array.external_dims
    assert decode_one(sent) == proxy


def test_proxies_from_a_cell_and_a_struct_go_back_the_same():
    cell, record = decode(w.cell([RICH, HANDLES]), w.struct({"r": RICH}))
    assert encode(*cell, record["r"]) == [RICH, HANDLES, RICH]


@pytest.mark.parametrize("path, linear", [([0, 0], 0), ([1, 0], 1), ([0, 1], 2), ([1, 1], 3), ([-1, -1], 3)],
                         ids=str)
def test_a_fully_indexed_proxy_goes_back_as_its_element(path, linear):
    proxy = decode_one(RICH)
    for index in path:
        proxy = proxy[index]
    # The object alone: its class and properties, none of the array's own.
    assert encode_one(proxy) == w.value_object("pkg.Thing", dict(RICH.objects[linear]))


@pytest.mark.parametrize("cls", ["pkg.Handle", "missing", "dictionary"])
def test_a_fully_indexed_handle_goes_back_with_its_class_and_id(cls):
    proxy = decode_one(w.handle(cls, [21, 22, 23, 24, 25, 26], (2, 3)))
    assert encode_one(proxy[1][2]) == w.handle(cls, [26])
    assert encode_one([proxy[0][1], proxy[1][0]]) == w.cell([w.handle(cls, [23]), w.handle(cls, [22])])


PARTLY = "^number of indices \\(%d\\) not equal to the number of dimensions \\(%d\\)$"


@pytest.mark.parametrize("array, path, counts", [
    (RICH, [1], (1, 2)),
    (HANDLES, [0], (1, 2)),
    (w.value_object("pkg.Thing", [{}] * 8, dims=(2, 2, 2)), [1, 0], (2, 3)),
], ids=["objects", "handles", "three_dims"])
@pytest.mark.parametrize("wrap", [lambda p: p, lambda p: [p], lambda p: {"k": p}], ids=["alone", "list", "dict"])
def test_a_partly_indexed_proxy_is_refused_and_stays_usable(array, path, counts, wrap):
    proxy = decode_one(array)
    for index in path:
        proxy = proxy[index]
    size = proxy.size
    with pytest.raises(IndexError, match=PARTLY % counts):
        tandrel.py_to_serialized_str((wrap(proxy),))
    assert proxy.size == size
    for _ in range(len(array.dims) - len(path)):
        proxy = proxy[0]
    assert encode_one(proxy).dims == (1, 1)


NOT_SUPPORTED = "^conversion of Python data type 'orvane.object' to ORVANE not supported$"
LOOKALIKES = {
    "module_and_name": type("object", (), {"__module__": "orvane"}),
    "whole_name": type("orvane.object", (), {"__module__": "builtins"}),
    "with_a_size": type("object", (), {"__module__": "orvane", "size": (1, 1), "__len__": lambda self: 1}),
}


@pytest.mark.parametrize("wrap", [lambda p: p, lambda p: [p], lambda p: {"k": p}], ids=["alone", "list", "dict"])
@pytest.mark.parametrize("cls", LOOKALIKES.values(), ids=LOOKALIKES.keys())
def test_an_object_merely_named_like_a_proxy_is_refused(cls, wrap):
    with pytest.raises(TypeError, match=NOT_SUPPORTED):
        tandrel.py_to_serialized_str((wrap(cls()),))


def test_passing_back_leaves_nothing_behind(leak_check):
    source = w.result([RICH, HANDLES])

    def cycle():
        objects, handles = tandrel.serialized_str_to_py(source)
        tandrel.py_to_serialized_str(([objects, {"h": handles}, objects[1][1], handles[1][2]],))
        try:
            tandrel.py_to_serialized_str((objects[0],))
        except IndexError:
            pass

    leak_check(cycle, probes=(source,), rounds=3000)
