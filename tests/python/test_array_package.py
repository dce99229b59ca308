"""The array package's types as a Python user sees them: construction, reading, buffers and the orvane package."""
import array
import ctypes
import decimal
import fractions
import math
import struct
import subprocess
import sys
import warnings

import pytest

import orvane
import orvanemultidimarrayforpython as oxpy

TYPE_NAMES = ["double", "single", "int8", "int16", "int32", "int64",
              "uint8", "uint16", "uint32", "uint64", "logical"]
NUMERIC = TYPE_NAMES[:-1]
INTEGER_RANGES = {
    "int8": (-2**7, 2**7 - 1), "int16": (-2**15, 2**15 - 1),
    "int32": (-2**31, 2**31 - 1), "int64": (-2**63, 2**63 - 1),
    "uint8": (0, 2**8 - 1), "uint16": (0, 2**16 - 1),
    "uint32": (0, 2**32 - 1), "uint64": (0, 2**64 - 1),
}
NUMPY_DTYPES = {"double": "float64", "single": "float32", "int8": "int8", "int16": "int16",
                "int32": "int32", "int64": "int64", "uint8": "uint8", "uint16": "uint16",
                "uint32": "uint32", "uint64": "uint64", "logical": "bool"}


def as_single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


# ---- types and the orvane package ----------------------------------------------------------------

@pytest.mark.parametrize("name", TYPE_NAMES)
def test_types_are_named_and_exported(name):
    t = getattr(oxpy, name)
    assert getattr(orvane, name) is t
    assert f"{t.__module__}.{t.__qualname__}" == "orvane." + name
    assert type(t([1, 0])) is t


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_arrays_are_unhashable_and_not_subclassable(name):
    t = getattr(orvane, name)
    with pytest.raises(TypeError):
        hash(t([1]))
    with pytest.raises(TypeError):
        type("Sub", (t,), {})
    with pytest.raises(TypeError):
        t.size = None


def test_the_package_exports_its_types_and_capsule_only():
    # Test probes that read any integer as a body address must never ship with the package.
    for probe in ("_body_use_count", "_body_add_ref", "_body_release", "_new_body"):
        assert not hasattr(oxpy, probe)
    assert sorted(name for name in vars(oxpy) if not name.startswith("__")) == sorted(TYPE_NAMES + ["_capi"])


def test_the_array_package_needs_no_numpy():
    code = "import sys, orvane; assert 'numpy' not in sys.modules and orvane.double([1])._is_complex is False"
    subprocess.run([sys.executable, "-c", code], check=True)


def test_orvane_imports_without_the_array_package():
    code = ("import sys; sys.modules['orvanemultidimarrayforpython'] = None\n"
            "import orvane\n"
            "assert not hasattr(orvane, 'double') and orvane.__all__ == []\n"
            "assert sys.exc_info() == (None, None, None)\n")
    subprocess.run([sys.executable, "-c", code], check=True)


# ---- construction and shape ----------------------------------------------------------------------

@pytest.mark.parametrize("init, size, rows", [
    (7, (1, 1), [[7.0]]),
    ([1, 2, 3], (1, 3), [[1.0, 2.0, 3.0]]),
    ((1, 2, 3), (1, 3), [[1.0, 2.0, 3.0]]),
    ([[1, 2, 3], [4, 5, 6]], (2, 3), [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    ([[1], [2]], (2, 1), [[1.0], [2.0]]),
    ([], (1, 0), [[]]),
    ([[]], (1, 0), [[]]),
    ([[], []], (2, 0), [[], []]),
    (None, (0, 0), []),
    ([[[1, 2], [3, 4]], [[5, 6], [7, 8]]], (2, 2, 2), [[[1.0, 2.0], [3.0, 4.0]], [[5.0, 6.0], [7.0, 8.0]]]),
    ([[[1], [2]]], (1, 2), [[1.0, 2.0]]),  # trailing singleton dropped
])
def test_nested_sequences_give_rows_by_columns(init, size, rows):
    a = orvane.double(init)
    assert a.size == size
    assert a.tolist() == rows
    assert len(a) == math.prod(size)


def test_linear_index_is_column_major():
    a = orvane.int16([[1, 2, 3], [4, 5, 6]])
    assert [a[k] for k in range(len(a))] == [1, 4, 2, 5, 3, 6]
    assert a[-1] == 6 and a[-6] == 1
    for bad in (6, -7):
        with pytest.raises(IndexError):
            a[bad]
    with pytest.raises(TypeError):
        a[0:2]
    b = orvane.double([[[1, 2], [3, 4]], [[5, 6], [7, 8]]])
    assert b[1] == 5.0 and b[2] == 3.0 and b[4] == 2.0  # first index fastest


@pytest.mark.parametrize("kwargs, size, rows", [
    (dict(initializer=[1, 2, 3, 4, 5, 6], size=(2, 3)), (2, 3), [[1, 3, 5], [2, 4, 6]]),
    (dict(initializer=[[1, 2, 3], [4, 5, 6]], size=(3, 2)), (3, 2), [[1, 5], [4, 3], [2, 6]]),
    (dict(initializer=9, size=(2, 2)), (2, 2), [[9, 9], [9, 9]]),
    (dict(initializer=9, size=(0, 4)), (0, 4), []),
    (dict(size=(2, 1)), (2, 1), [[0], [0]]),
    (dict(initializer=[1, 2], size=(2,)), (1, 2), [[1, 2]]),
    (dict(initializer=5, size=()), (1, 1), [[5]]),
    (dict(initializer=[1, 2], size=[2, 1, 1]), (2, 1), [[1], [2]]),
])
def test_size_reshapes_column_major_or_fills(kwargs, size, rows):
    a = orvane.int32(**kwargs)
    assert a.size == size and a.tolist() == rows


@pytest.mark.parametrize("args, kwargs, error", [
    (([1, 2, 3],), dict(size=(2, 2)), ValueError),
    (([1, 2],), dict(size=(-1, 2)), ValueError),
    (([1, 2],), dict(size=2), TypeError),
    (([[1, 2], [3]],), {}, ValueError),
    (([[1, 2], 3],), {}, ValueError),
    (([1, [2]],), {}, ValueError),
    (("12",), {}, TypeError),
    (([1, "2"],), {}, TypeError),
    (([None],), {}, TypeError),
    ((object(),), {}, TypeError),
    (([1], [2]), {}, TypeError),  # size is keyword-only
])
def test_bad_initializers_are_refused(args, kwargs, error):
    with pytest.raises(error):
        orvane.double(*args, **kwargs)


def test_self_containing_list_is_refused():
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError):
        orvane.double(loop)


class Emptying:
    """A number whose conversion empties the list it sits in, then makes fresh lists that would
    take over the memory of the items freed by that."""

    def __init__(self, value):
        self.value, self.container = value, None

    def _empty(self):
        self.container.clear()
        self.refill = [[float(i)] for i in range(1000)]

    def __float__(self):
        self._empty()
        return float(self.value)

    def __index__(self):
        self._empty()
        return self.value


def test_sequence_changed_by_its_own_items_is_read_as_it_was_given():
    values = [Emptying(7)] + [float(i) for i in range(300)]
    values[0].container = values
    a = orvane.double(values)
    assert a.size == (1, 301) and a.tolist() == [[7.0] + [float(i) for i in range(300)]]
    size = [Emptying(2), 3]
    size[0].container = size
    assert orvane.double(size=size).size == (2, 3)


def test_package_arrays_and_buffers_as_initializers():
    a = orvane.double([[1, 2, 3], [4, 5, 6]])
    assert orvane.int8(a) == orvane.int8([[1, 2, 3], [4, 5, 6]])
    assert orvane.double(orvane.int8(a)) == a
    assert orvane.uint8(a, size=(3, 2)).tolist() == [[1, 5], [4, 3], [2, 6]]
    assert orvane.uint8(b"\x01\xff").tolist() == [[1, 255]]
    assert orvane.double(array.array("i", [1, -2])).tolist() == [[1.0, -2.0]]
    with pytest.raises(OverflowError):
        orvane.uint8(orvane.int16([-1]))
    copy = orvane.double(a)
    assert copy == a and copy is not a


# ---- values: integer ranges, floats, complex, logical --------------------------------------------

@pytest.mark.parametrize("name", sorted(INTEGER_RANGES))
def test_integer_kinds_check_their_range(name):
    t = getattr(orvane, name)
    lo, hi = INTEGER_RANGES[name]
    a = t([[lo, hi]])
    assert a.tolist() == [[lo, hi]] and all(type(v) is int for v in a.tolist()[0])
    for bad in (lo - 1, hi + 1, 2**70, -2**70):
        with pytest.raises(OverflowError):
            t([0, bad])
    with pytest.raises(OverflowError):
        t(float(hi) * 2 + 2)
    with pytest.raises(ValueError):
        t(float("nan"))
    assert t(2.5)[0] == 3 and t(1.4)[0] == 1  # floats round, halves away from zero
    if lo < 0:
        assert t(-2.5)[0] == -3


def test_other_number_types():
    assert orvane.double([fractions.Fraction(1, 4), decimal.Decimal("2.5")]).tolist() == [[0.25, 2.5]]
    assert orvane.int8(fractions.Fraction(5, 2))[0] == 3
    assert orvane.int8(True)[0] == 1


def test_floating_kinds():
    assert orvane.double(10**30)[0] == 1e30
    with pytest.raises(OverflowError):
        orvane.double(10**400)
    assert orvane.single(0.1)[0] == as_single(0.1)
    assert orvane.single([1e40])[0] == math.inf
    nan = orvane.double([float("nan"), 1.0])
    assert math.isnan(nan[0]) and nan == orvane.double([float("nan"), 1.0])


@pytest.mark.parametrize("name", NUMERIC)
def test_complex_values(name):
    t = getattr(orvane, name)
    real = t([[1, 2], [3, 4]])
    assert real._is_complex is False
    by_flag = t([[1, 2], [3, 4]], is_complex=True)
    assert by_flag._is_complex is True and by_flag.size == (2, 2)
    assert by_flag.tolist() == [[1 + 0j, 2 + 0j], [3 + 0j, 4 + 0j]]
    assert by_flag != real
    by_value = t([1 + 2j, 3])
    assert by_value._is_complex is True and by_value.tolist() == [[1 + 2j, 3 + 0j]]
    assert t(5, size=(1, 2), is_complex=True)[1] == 5 + 0j


def test_complex_parts_check_integer_range():
    with pytest.raises(OverflowError):
        orvane.int8([1 + 200j])
    assert orvane.int64([3, 0], is_complex=True)[0] == 3 + 0j
    assert orvane.single([0.1 + 0.1j])[0] == complex(as_single(0.1), as_single(0.1))


def test_logical_values():
    a = orvane.logical([[True, 0, 2, -1.5, 0.0]])
    assert a.tolist() == [[True, False, True, True, False]]
    assert all(type(v) is bool for v in a.tolist()[0])
    assert orvane.logical(7, size=(1, 2)).tolist() == [[True, True]]
    assert orvane.logical(orvane.int8([0, 3])).tolist() == [[False, True]]
    assert not hasattr(a, "_is_complex")
    with pytest.raises(ValueError):
        orvane.logical(float("nan"))
    for bad in (dict(initializer=[1j]), dict(initializer=[1], is_complex=True),
                dict(initializer=orvane.double([1j]))):
        with pytest.raises(TypeError):
            orvane.logical(**bad)


# ---- equality and repr ---------------------------------------------------------------------------

def test_equality_needs_same_type_shape_and_values():
    a = orvane.double([[1, 2, 3]])
    assert (a == orvane.double([1, 2, 3])) is True
    assert (a != orvane.double([1, 2, 3])) is False
    assert a != orvane.double([[1], [2], [3]])
    assert a != orvane.single([1, 2, 3])
    assert a != orvane.double([1, 2, 4])
    assert a != [[1.0, 2.0, 3.0]]
    with pytest.raises(TypeError):
        a < a


def test_refused_comparisons_return_not_implemented_with_its_reference():
    a = orvane.double([1])
    before = sys.getrefcount(NotImplemented)
    for _ in range(100):
        assert a.__eq__("text") is NotImplemented
    assert sys.getrefcount(NotImplemented) == before


@pytest.mark.parametrize("value, text", [
    (orvane.double([[1, 2, 3]]), "orvane.double([[1.0,2.0,3.0]])"),
    (orvane.int8([[1], [-2]]), "orvane.int8([[1],[-2]])"),
    (orvane.logical([True, False]), "orvane.logical([[True,False]])"),
    (orvane.double([1 + 2j]), "orvane.double([[(1+2j)]])"),
    (orvane.uint16(size=(0, 3)), "orvane.uint16([], size=(0, 3))"),
])
def test_repr_reads_back(value, text):
    assert repr(value) == text
    assert eval(text, {"orvane": orvane}) == value


@pytest.mark.parametrize("value", [
    orvane.double([[[1, 2], [3, 4]], [[5, 6], [7, 8]]]),
    orvane.single([[1.5, 2j]]),
    orvane.int64([], is_complex=True, size=(0, 0)),
    orvane.uint64([[2**64 - 1]]),
])
def test_repr_round_trips(value):
    assert eval(repr(value), {"orvane": orvane}) == value


# ---- buffer export -------------------------------------------------------------------------------

SHAPES = {
    "1-by-n": [[1, 2, 3]],
    "n-by-1": [[1], [2], [3]],
    "2-by-3": [[1, 2, 3], [4, 5, 6]],
}


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("name", TYPE_NAMES)
def test_memoryview_has_true_shape_and_column_major_strides(name, shape):
    rows = SHAPES[shape]
    a = getattr(orvane, name)(rows)
    m = memoryview(a)
    item = m.itemsize
    assert m.readonly and m.f_contiguous
    assert m.shape == (len(rows), len(rows[0]))
    assert m.strides == (item, item * len(rows))
    assert m.format == {"double": "d", "single": "f", "logical": "?"}.get(name, m.format)
    assert m.tolist() == a.tolist()


def test_memoryview_of_empty_and_complex_arrays():
    m = memoryview(orvane.double(size=(0, 3)))
    assert m.shape == (0, 3) and m.tolist() == [] and m.nbytes == 0
    z = memoryview(orvane.double([1j, 2]))
    assert z.format == "Zd" and z.itemsize == 16 and z.shape == (1, 2)
    assert memoryview(orvane.single([1j])).format == "Zf"
    with pytest.raises(BufferError):
        memoryview(orvane.int16([1j]))  # no buffer format holds complex integers
    assert orvane.int16([1j]).tolist() == [[1j]]


class PyBuffer(ctypes.Structure):
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.py_object), ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int), ("ndim", ctypes.c_int),
                ("format", ctypes.c_char_p), ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
                ("strides", ctypes.POINTER(ctypes.c_ssize_t)), ("suboffsets", ctypes.c_void_p),
                ("internal", ctypes.c_void_p)]


def get_buffer(obj, flags):
    view = PyBuffer()
    ctypes.pythonapi.PyObject_GetBuffer.argtypes = [ctypes.py_object, ctypes.POINTER(PyBuffer), ctypes.c_int]
    ctypes.pythonapi.PyBuffer_Release.argtypes = [ctypes.POINTER(PyBuffer)]
    ctypes.pythonapi.PyObject_GetBuffer(obj, ctypes.byref(view), flags)
    shape = [view.shape[k] for k in range(view.ndim)] if view.shape else None
    result = (view.ndim, shape, bool(view.strides), view.format)
    ctypes.pythonapi.PyBuffer_Release(ctypes.byref(view))
    return result


PyBUF_WRITABLE, PyBUF_FORMAT, PyBUF_ND, PyBUF_STRIDES = 0x1, 0x4, 0x8, 0x18
PyBUF_C_CONTIGUOUS, PyBUF_F_CONTIGUOUS = 0x38, 0x58


def test_buffer_requests_follow_the_layout():
    matrix = orvane.uint8([[1, 2], [3, 4]])
    row = orvane.uint8([[1, 2, 3]])
    assert get_buffer(matrix, 0) == (1, None, False, None)
    assert get_buffer(matrix, PyBUF_F_CONTIGUOUS | PyBUF_FORMAT) == (2, [2, 2], True, b"B")
    assert get_buffer(row, PyBUF_ND) == (2, [1, 3], False, None)
    assert get_buffer(row, PyBUF_C_CONTIGUOUS) == (2, [1, 3], True, None)
    for flags in (PyBUF_ND, PyBUF_C_CONTIGUOUS):
        with pytest.raises(BufferError):
            get_buffer(matrix, flags)  # column-major data is not row-major
    with pytest.raises(BufferError):
        get_buffer(row, PyBUF_WRITABLE)
    assert bytes(matrix) == b"\x01\x02\x03\x04"  # bytes() copies row by row


@pytest.mark.parametrize("rows", [[[1, 2, 3]], [[1], [2], [3]], [[1, 2, 3], [4, 5, 6]],
                                  [[[1, 2], [3, 4]], [[5, 6], [7, 8]]]])
@pytest.mark.parametrize("name", TYPE_NAMES)
def test_numpy_sees_values_at_their_positions(name, rows):
    np = pytest.importorskip("numpy")
    a = getattr(orvane, name)(rows)
    n = np.array(a)
    assert n.dtype == np.dtype(NUMPY_DTYPES[name])
    assert n.shape == a.size
    assert n.tolist() == np.array(rows).astype(NUMPY_DTYPES[name]).tolist()
    assert not np.asarray(a).flags.writeable


def test_numpy_of_empty_and_complex_arrays():
    np = pytest.importorskip("numpy")
    assert np.array(orvane.double()).shape == (0, 0)
    assert np.array(orvane.logical(size=(0, 4))).shape == (0, 4)
    z = np.array(orvane.double([[1 + 2j], [3]]))
    assert z.dtype == np.complex128 and z.tolist() == [[1 + 2j], [3 + 0j]]
    assert np.array(orvane.single([1j])).dtype == np.complex64


@pytest.mark.parametrize("make", [
    lambda np: np.arange(6.0).reshape(2, 3),
    lambda np: np.asfortranarray(np.arange(6.0).reshape(2, 3)),
    lambda np: np.arange(24.0).reshape(4, 6)[::2, 1::2],
    lambda np: np.arange(6.0)[::-1],
    lambda np: np.arange(24.0).reshape(2, 3, 4).transpose(1, 0, 2),
    lambda np: np.arange(6.0).reshape(2, 3).astype(">f8"),
    lambda np: np.array(3.5),
])
def test_numpy_arrays_as_initializers(make):
    np = pytest.importorskip("numpy")
    source = make(np)
    a = orvane.double(source)
    expected = source.reshape(1, -1) if source.ndim < 2 else source
    assert a.size == expected.shape
    assert np.array(a).tolist() == expected.tolist()


def test_numpy_scalars_and_kinds_convert():
    np = pytest.importorskip("numpy")
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # bool_ is not read through its deprecated __index__
        assert orvane.int8([np.int64(5), np.float32(1.0), np.True_]).tolist() == [[5, 1, 1]]
        assert orvane.logical([np.True_, np.False_]).tolist() == [[True, False]]
    assert orvane.uint64([np.uint64(2**64 - 1)])[0] == 2**64 - 1
    assert orvane.double([np.complex64(1j), np.float16(2)]).tolist() == [[1j, 2 + 0j]]
    assert orvane.logical(np.array([[True, False]])).tolist() == [[True, False]]
    assert orvane.double(np.array([1 + 1j], dtype=">c16")).tolist() == [[1 + 1j]]
    with pytest.raises(TypeError):
        orvane.double(np.zeros(2, dtype=np.float16))
    with pytest.raises(OverflowError):
        orvane.int8(np.array([300], dtype=np.int16))
