"""The array package's capsule: its five functions called as C function pointers, with reference bookkeeping."""
import array
import ctypes
import gc
import sys

import pytest

import orvane
import orvanemultidimarrayforpython as oxpy
import oxpy_probes as probes

CAPSULE_NAME = b"orvanemultidimarrayforpython._capi"
TYPE_NAMES = ["double", "single", "int8", "int16", "int32", "int64",
              "uint8", "uint16", "uint32", "uint64", "logical"]

# Kind codes of the array library.
LOGICAL, CHAR, DOUBLE, SINGLE, INT8, UINT8, INT16, UINT16, INT32, UINT32, INT64, UINT64 = (
    1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)
COMPLEX_DOUBLE, COMPLEX_SINGLE, CELL = 14, 15, 24
TYPE_OF_KIND = {1: "logical", 4: "double", 5: "single", 6: "int8", 7: "uint8", 8: "int16", 9: "uint16",
                10: "int32", 11: "uint32", 12: "int64", 13: "uint64"}
TYPE_OF_KIND.update({k + 10: TYPE_OF_KIND[k] for k in range(4, 14)})


def capsule_table():
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    return (ctypes.c_void_p * 5).from_address(get_pointer(oxpy._capi, CAPSULE_NAME))


SLOTS = capsule_table()
create_from_impl = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(SLOTS[0])
get_impl = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object)(SLOTS[1])
create_from_buffer = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.POINTER(ctypes.c_int))(SLOTS[2])
release_array = ctypes.PYFUNCTYPE(None, ctypes.py_object)(SLOTS[3])
is_buffer_convertible = ctypes.PYFUNCTYPE(ctypes.c_bool, ctypes.py_object)(SLOTS[4])

ctypes.pythonapi.Py_IncRef.argtypes = [ctypes.py_object]


def from_buffer(obj):
    kind = ctypes.c_int(0)
    return create_from_buffer(obj, ctypes.byref(kind)), kind.value


def test_capsule_imports_by_name():
    ctypes.pythonapi.PyCapsule_Import.restype = ctypes.c_void_p
    ctypes.pythonapi.PyCapsule_Import.argtypes = [ctypes.c_char_p, ctypes.c_int]
    assert ctypes.pythonapi.PyCapsule_Import(CAPSULE_NAME, 0) == ctypes.addressof(SLOTS)


# ---- slot 1: the body of a package array ---------------------------------------------------------

@pytest.mark.parametrize("name, complex_", [(name, False) for name in TYPE_NAMES]
                         + [(name, True) for name in TYPE_NAMES[:-1]])
def test_get_impl_gives_one_new_reference(name, complex_):
    arr = getattr(orvane, name)([[1, 0, 1]], is_complex=complex_)
    refs = sys.getrefcount(arr)
    uses = probes.use_count(arr)
    body = get_impl(arr)
    assert body and probes.use_count(body) == uses + 1
    assert get_impl(arr) == body  # the same body each time
    probes.release(body)
    probes.release(body)
    assert probes.use_count(arr) == uses
    assert sys.getrefcount(arr) == refs


@pytest.mark.parametrize("obj", [1.0, [1, 2], "text", None, b"ab", memoryview(b"ab"),
                                 array.array("d", [1.0]), orvane.double], ids=repr)
def test_get_impl_gives_null_for_other_objects(obj):
    assert get_impl(obj) is None


def test_get_impl_gives_null_for_numpy_arrays():
    np = pytest.importorskip("numpy")
    assert get_impl(np.zeros((2, 2))) is None


# ---- slot 0: a package array over a body ---------------------------------------------------------

def test_create_from_impl_takes_over_the_reference():
    arr = orvane.double([[1, 2, 3], [4, 5, 6]])
    body = get_impl(arr)
    wrapped = create_from_impl(body)
    assert type(wrapped) is orvane.double and wrapped == arr
    assert probes.use_count(arr) == 2  # shared with arr, no extra reference left behind
    assert sys.getrefcount(wrapped) == 2
    del wrapped
    gc.collect()
    assert probes.use_count(arr) == 1


@pytest.mark.parametrize("kind", sorted(TYPE_OF_KIND))
def test_create_from_impl_chooses_the_type_by_kind(kind):
    body = probes.new_body(kind, (2, 3))
    arr = create_from_impl(body)
    name = TYPE_OF_KIND[kind]
    assert type(arr) is getattr(orvane, name)
    assert arr.size == (2, 3) and probes.use_count(arr) == 1
    zero = False if name == "logical" else (0j if kind >= COMPLEX_DOUBLE else 0)
    assert arr.tolist() == [[zero] * 3] * 2
    if name != "logical":
        assert arr._is_complex is (kind >= COMPLEX_DOUBLE)


@pytest.mark.parametrize("kind", [CHAR, CELL])
def test_create_from_impl_releases_the_reference_when_it_fails(kind):
    body = probes.new_body(kind, (1, 1))
    probes.add_ref(body)
    with pytest.raises(TypeError):
        create_from_impl(body)
    assert probes.use_count(body) == 1
    probes.release(body)


def test_create_from_impl_refuses_null():
    with pytest.raises(ValueError):
        create_from_impl(None)


# ---- slot 2: a copy of a buffer ------------------------------------------------------------------

def int_matrix():
    return memoryview(array.array("i", range(6))).cast("B").cast("i", shape=[2, 3])


@pytest.mark.parametrize("make, kind, size, rows", [
    (lambda: memoryview(array.array("d", [1, 2, 3])), DOUBLE, (1, 3), [[1.0, 2.0, 3.0]]),
    (lambda: memoryview(b"\x05").cast("B", shape=[]), UINT8, (1, 1), [[5]]),
    (lambda: b"\x01\x02", UINT8, (1, 2), [[1, 2]]),
    (lambda: bytearray(b""), UINT8, (1, 0), [[]]),
    (lambda: memoryview(bytes([0, 1, 7])).cast("?"), LOGICAL, (1, 3), [[False, True, True]]),
    (int_matrix, INT32, (2, 3), [[0, 1, 2], [3, 4, 5]]),
    (lambda: memoryview(array.array("i", range(6)))[::-2], INT32, (1, 3), [[5, 3, 1]]),
    (lambda: memoryview(array.array("q", [-1, 2**62])), INT64, (1, 2), [[-1, 2**62]]),
    (lambda: orvane.single([[1.5], [2.5]]), SINGLE, (2, 1), [[1.5], [2.5]]),
])
def test_create_from_buffer_copies_with_shape_and_kind(make, kind, size, rows):
    source = make()
    refs = sys.getrefcount(source)
    arr, written = from_buffer(source)
    assert written == kind and arr.size == size and arr.tolist() == rows
    assert probes.use_count(arr) == 1
    del arr
    assert sys.getrefcount(source) == refs  # the buffer view was released


NUMPY_KINDS = [("float64", DOUBLE), ("float32", SINGLE), ("int8", INT8), ("uint8", UINT8),
               ("int16", INT16), ("uint16", UINT16), ("int32", INT32), ("uint32", UINT32),
               ("int64", INT64), ("uint64", UINT64), ("intc", INT32), ("longlong", INT64),
               ("complex128", COMPLEX_DOUBLE), ("complex64", COMPLEX_SINGLE), ("bool", LOGICAL),
               (">f8", DOUBLE), ("<i2", INT16), (">u4", UINT32), (">c16", COMPLEX_DOUBLE)]


@pytest.mark.parametrize("dtype, kind", NUMPY_KINDS)
def test_create_from_buffer_numpy_kinds(dtype, kind):
    np = pytest.importorskip("numpy")
    source = (np.arange(6).reshape(2, 3) % 2 == 1) if dtype == "bool" else np.arange(6).reshape(2, 3).astype(dtype)
    arr, written = from_buffer(source)
    assert written == kind
    assert arr.size == (2, 3) and arr.tolist() == source.tolist()


@pytest.mark.parametrize("make", [
    lambda np: np.asfortranarray(np.arange(12.0).reshape(3, 4)),
    lambda np: np.arange(48.0).reshape(6, 8)[1::2, ::-3],
    lambda np: np.arange(24).reshape(2, 3, 4).transpose(2, 0, 1),
    lambda np: np.arange(10)[::3],
    lambda np: np.float32(2.5) * np.ones(()),
    lambda np: np.zeros((0, 3)),
])
def test_create_from_buffer_keeps_logical_positions(make):
    np = pytest.importorskip("numpy")
    source = make(np)
    arr, _ = from_buffer(source)
    expected = source.reshape(1, -1) if source.ndim < 2 else source
    assert arr.size == expected.shape
    assert np.array_equal(np.array(arr), expected)


def test_create_from_buffer_copies_the_data():
    np = pytest.importorskip("numpy")
    source = np.arange(4.0)
    arr, _ = from_buffer(source)
    source[0] = 99.0
    assert arr[0] == 0.0


@pytest.mark.parametrize("make, error", [
    (lambda: memoryview(b"ab").cast("c"), TypeError),
    (lambda: 1.5, TypeError),
    (lambda: "text", TypeError),
    (lambda: orvane.int16([1j]), BufferError),
])
def test_create_from_buffer_refuses_what_it_cannot_copy(make, error):
    source = make()
    refs = sys.getrefcount(source)
    kind = ctypes.c_int(0)
    with pytest.raises(error):
        create_from_buffer(source, ctypes.byref(kind))
    assert kind.value == 0
    assert sys.getrefcount(source) == refs


@pytest.mark.parametrize("dtype", ["float16", "longdouble", "clongdouble", "U3", "O", "i4,f8"])
def test_create_from_buffer_refuses_numpy_formats(dtype):
    np = pytest.importorskip("numpy")
    with pytest.raises((TypeError, ValueError, BufferError)):
        from_buffer(np.zeros(2, dtype=dtype))


# ---- slot 3 and the whole buffer path ------------------------------------------------------------

def test_release_drops_one_reference():
    arr, _ = from_buffer(b"\x01")
    ctypes.pythonapi.Py_IncRef(arr)  # the reference slot 3 releases
    refs = sys.getrefcount(arr)
    release_array(arr)
    assert sys.getrefcount(arr) == refs - 1


def test_buffer_path_leaves_the_body_with_the_caller():
    source = memoryview(array.array("h", [3, -4]))
    arr, kind = from_buffer(source)
    body = get_impl(arr)
    ctypes.pythonapi.Py_IncRef(arr)
    release_array(arr)
    del arr  # the package array is gone; the body lives on in the caller's reference
    gc.collect()
    assert kind == INT16 and probes.use_count(body) == 1
    again = create_from_impl(body)
    assert again.tolist() == [[3, -4]] and probes.use_count(again) == 1


# ---- slot 4 --------------------------------------------------------------------------------------

@pytest.mark.parametrize("obj, expected", [
    (b"ab", True), (bytearray(b"a"), True), (memoryview(b"a"), True), (array.array("d"), True),
    (orvane.double([1, 2]), True), ("text", False), (1, False), ([1, 2], False),
], ids=repr)
def test_is_buffer_convertible(obj, expected):
    refs = sys.getrefcount(obj)
    assert is_buffer_convertible(obj) is expected
    assert sys.getrefcount(obj) == refs


def test_is_buffer_convertible_numpy():
    np = pytest.importorskip("numpy")
    assert is_buffer_convertible(np.zeros(3)) is True
    assert is_buffer_convertible(np.float64(1.0)) is True  # numpy scalars offer buffers too
