"""The orvane.object proxy type: walking it index by index, its errors, comparisons and type rules."""
import copy
import gc
import math
import pickle

import pytest

import orvane
import orvanemultidimarrayforpython as oxpy
import tandrel
import wirefixture as w
from calls import decode_field, decode_one, encode_one


def things(dims, cls="pkg.Thing", extra=None):
    count = 1
    for d in dims:
        count *= d
    return w.value_object(cls, [dict({"x": w.double(float(i))}, **(extra or {})) for i in range(count)],
                          dims=dims, array_props={"Units": w.char("m")})


def element(array, linear):
    """What the engine gets for element `linear` of a value-object array: that object alone."""
    return w.value_object(array.class_name, dict(array.objects[linear]))


def walk(proxy, path):
    for index in path:
        proxy = proxy[index]
    return proxy


M23 = things((2, 3))
M222 = things((2, 2, 2))


@pytest.mark.parametrize("array, path, length, size", [
    (M23, [], 2, (2, 3)),
    (M23, [1], 3, (3,)),
    (M23, [1, 2], 1, (1, 1)),
    (M23, [-1], 3, (3,)),
    (M23, [-2, -1], 1, (1, 1)),
    (M222, [0], 2, (2, 2)),
    (M222, [0, 1], 2, (2,)),
    (M222, [1, 0, 1], 1, (1, 1)),
    (things((1, 1)), [0, 0], 1, (1, 1)),
    (w.value_object("pkg.Thing", [], dims=(0, 3)), [], 0, (0, 3)),
], ids=str)
def test_length_and_size_along_a_walk(array, path, length, size):
    proxy = walk(decode_field(array), path)
    assert type(proxy) is orvane.object
    assert len(proxy) == length
    assert proxy.size == size


@pytest.mark.parametrize("array", [M23, M222, things((3, 1)), things((1, 4))], ids=str)
def test_every_position_selects_its_object_in_column_major_order(array):
    proxy = decode_one(array)
    dims = array.dims
    for linear in range(len(array.objects)):
        path, rest = [], linear
        for d in dims:
            path.append(rest % d)
            rest //= d
        assert encode_one(walk(proxy, path)) == element(array, linear), path


def test_iteration_yields_one_proxy_per_position():
    proxy = decode_one(M23)
    rows = list(proxy)
    assert len(rows) == 2 and rows == [proxy[0], proxy[1]]
    assert [len(list(row)) for row in rows] == [3, 3]
    assert list(proxy[1][2]) == []
    assert [encode_one(e) for row in proxy for e in row] == \
        [element(M23, i + 2 * j) for i in range(2) for j in range(3)]


def exceeds(n):
    return "^index %d exceeds matrix dimensions$" % n


@pytest.mark.parametrize("array, path, index, text", [
    (M23, [], 2, exceeds(2)),
    (M23, [], -3, exceeds(-1)),
    (M23, [], -4, exceeds(-2)),
    (M23, [1], 3, exceeds(3)),
    (M23, [1, 2], 0, exceeds(0)),
    (M23, [0, 0], -1, exceeds(0)),
    (M222, [1, 1, 1], 0, exceeds(0)),
    (M23, [], 10**18, exceeds(10**18)),
    (M23, [], -10**18, exceeds(-10**18 + 2)),
    (M23, [], 2**63 - 1, exceeds(2**63 - 1)),
    (M23, [], -2**63, exceeds(-2**63 + 2)),
    (M23, [], 2**70, "index-sized integer"),
    (w.value_object("pkg.Thing", external_dims=(3, 4)), [0], 1, exceeds(1)),
], ids=str)
def test_an_index_out_of_range_is_an_index_error(array, path, index, text):
    proxy = walk(decode_one(array), path)
    size = proxy.size
    with pytest.raises(IndexError, match=text):
        proxy[index]
    assert proxy.size == size and proxy == walk(decode_one(array), path)


def test_an_empty_object_array_has_no_positions():
    proxy = decode_field(w.handle("pkg.H", [], (0, 2)))
    with pytest.raises(IndexError, match=exceeds(0)):
        proxy[0]


def nan_things():
    return w.value_object("pkg.Thing", [{"v": w.double(math.nan)}, {"v": w.double([math.nan, 1.0])}],
                          array_props={"Scale": w.double(math.nan)})


@pytest.mark.parametrize("path", [[], [0], [0, 1]], ids=str)
def test_two_decodings_of_one_result_are_equal_on_the_same_path(path):
    first, second = walk(decode_one(nan_things()), path), walk(decode_one(nan_things()), path)
    assert first == second and not (first != second)
    assert first == first


SAME_ELEMENT_ELSEWHERE = w.value_object("pkg.Thing", [dict(nan_things().objects[0]), {"v": w.double(2.0)}],
                                        array_props={"Scale": w.double(math.nan)})


@pytest.mark.parametrize("left, right", [
    ((nan_things(), [0, 0]), (nan_things(), [0, 1])),
    ((nan_things(), [0]), (nan_things(), [0, 0])),
    ((nan_things(), []), (nan_things(), [0])),
    ((nan_things(), [0, 0]), (SAME_ELEMENT_ELSEWHERE, [0, 0])),
    ((w.handle("pkg.Thing", [1, 2]), []), (w.value_object("pkg.Thing", [{}, {}]), [])),
    ((w.handle("pkg.H", [1, 2]), [0, 0]), (w.handle("pkg.H", [1, 3]), [0, 0])),
    ((things((2, 3)), []), (things((3, 2)), [])),
], ids=["other_position", "other_depth", "whole_and_row", "other_whole_array", "handles_and_values",
        "other_handle_array", "other_shape"])
def test_proxies_of_other_positions_depths_or_arrays_differ(left, right):
    a = walk(decode_one(left[0]), left[1])
    b = walk(decode_one(right[0]), right[1])
    assert a != b and not (a == b)


OTHER_TYPES = "^comparison of objects of type 'orvane.object' with objects of another type not supported$"
ORDERINGS = {
    "lt": (lambda a, b: a < b, "less than"),
    "le": (lambda a, b: a <= b, "less than or equal to"),
    "gt": (lambda a, b: a > b, "greater than"),
    "ge": (lambda a, b: a >= b, "greater than or equal to"),
}
OPERATORS = {
    "eq": lambda a, b: a == b,
    "ne": lambda a, b: a != b,
    **{name: op for name, (op, _) in ORDERINGS.items()},
}


# Classes whose instances are named like the proxy: "orvane" "." "object", or the whole name.
Lookalike = type("object", (), {"__module__": "orvane"})
NamedLookalike = type("orvane.object", (), {"__module__": "builtins"})

NON_PROXIES = {
    "int": 1, "none": None, "str": "x", "list": [], "dict": {}, "float_nan": math.nan,
    "package_array": oxpy.double([1.0, 2.0]), "lookalike": Lookalike(), "named_lookalike": NamedLookalike(),
}


@pytest.mark.parametrize("op", OPERATORS.values(), ids=OPERATORS.keys())
@pytest.mark.parametrize("other", NON_PROXIES.values(), ids=NON_PROXIES.keys())
def test_comparing_with_any_other_object_raises_on_either_side(other, op):
    proxy = decode_one(M23)[0]
    with pytest.raises(TypeError, match=OTHER_TYPES):
        op(proxy, other)
    with pytest.raises(TypeError, match=OTHER_TYPES):
        op(other, proxy)


@pytest.mark.parametrize("op, words", ORDERINGS.values(), ids=ORDERINGS.keys())
def test_proxies_cannot_be_ordered(op, words):
    a, b = decode_one(M23), decode_one(M23)
    for left, right in [(a, a), (a, b), (a[0], b[1][2])]:
        with pytest.raises(TypeError, match="^'orvane.object' does not support '%s' comparison$" % words):
            op(left, right)


def test_the_type_cannot_be_made_copied_subclassed_or_hashed_and_size_is_read_only():
    proxy = decode_one(M23)
    with pytest.raises(TypeError):
        orvane.object()
    with pytest.raises(TypeError):
        orvane.object.__new__(orvane.object)
    with pytest.raises(TypeError):
        type("Sub", (orvane.object,), {})
    with pytest.raises(TypeError, match="unhashable"):
        hash(proxy)
    with pytest.raises(TypeError):
        {proxy}
    with pytest.raises(AttributeError):
        proxy.size = (1, 1)
    with pytest.raises(AttributeError):
        del proxy.size
    for action in (copy.copy, copy.deepcopy, pickle.dumps):
        with pytest.raises(TypeError):
            action(proxy)
    assert proxy.size == (2, 3)
    assert orvane.object.__doc__ == "ORVANE object"
    assert orvane.object.size.__doc__ == "dimensions of the 'orvane.object' object"
    assert repr(proxy).startswith("<orvane.object object at 0x")
    with pytest.raises(TypeError):
        proxy["a"]
    with pytest.raises(TypeError):
        proxy[0:1]


def test_a_sub_proxy_outlives_the_proxy_it_came_from():
    proxy = decode_one(M23)
    row = proxy[1]
    del proxy
    gc.collect()
    last = row[2]
    del row
    gc.collect()
    assert last.size == (1, 1)
    assert encode_one(last) == element(M23, 5)


def test_walking_and_comparing_leave_nothing_behind(leak_check):
    source = w.result([M222, w.handle("pkg.H", [1, 2, 3, 4], (2, 2))])

    def cycle():
        objects, handles = tandrel.serialized_str_to_py(source)
        for plane in objects:
            for row in plane:
                for cell in row:
                    assert cell == cell
        assert handles[1][0] != handles[0][1]
        try:
            objects[2]
        except IndexError:
            pass
        try:
            objects < objects
        except TypeError:
            pass

    leak_check(cycle, probes=(source,), rounds=2000)
