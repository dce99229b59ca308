"""numpy arrays, buffer exporters and package arrays through py_to_serialized_str, read back as parameter arrays."""
import array
import contextlib
import ctypes
import resource
import sys

import pytest

import orvane
import orvanemultidimarrayforpython as oxpy
import oxpy_probes as probes
import wirefixture as w
from calls import encode, encode_one as one

np = pytest.importorskip("numpy")

CAPSULE_NAME = b"orvanemultidimarrayforpython._capi"
TYPE_NAMES = ["double", "single", "int8", "int16", "int32", "int64",
              "uint8", "uint16", "uint32", "uint64", "logical"]

# numpy dtype -> the kind it arrives as, with values that reach both ends of its range.
DTYPES = {
    "bool": ("logical", [True, False, True, True, False, True]),
    "int8": ("int8", [-128, 127, 0, -1, 5, 99]),
    "uint8": ("uint8", [0, 255, 1, 128, 7, 200]),
    "int16": ("int16", [-32768, 32767, 0, -2, 300, 12]),
    "uint16": ("uint16", [0, 65535, 1, 40000, 9, 77]),
    "int32": ("int32", [-2**31, 2**31 - 1, 0, -3, 70000, 5]),
    "uint32": ("uint32", [0, 2**32 - 1, 1, 3 * 10**9, 11, 6]),
    "int64": ("int64", [-2**63, 2**63 - 1, 0, -4, 2**40, 8]),
    "uint64": ("uint64", [0, 2**64 - 1, 1, 2**63, 13, 9]),
    "longlong": ("int64", [-2**63, 2**63 - 1, 0, -5, 2**41, 3]),
    "ulonglong": ("uint64", [0, 2**64 - 1, 2, 2**62, 17, 4]),
    "float32": ("single", [1.5, -0.0, float("inf"), float("nan"), 3.25e38, -1e-40]),
    "float64": ("double", [1.5, -0.0, float("-inf"), float("nan"), 1e308, 5e-324]),
    "complex64": ("complex_single", [1 + 2j, -0.0j, complex("inf-1j"), 3.5, 1e30j, -2 - 2j]),
    "complex128": ("complex_double", [1 + 2j, -0.0j, complex("nan+1j"), 3.5, 1e300j, -2 - 2j]),
}


def expected(kind, arr):
    """What an array of these values and this numpy shape must arrive as: column-major values."""
    return w.flat(kind, np.asarray(arr), dims=np.shape(arr))


def swapped(arr):
    """The same values stored in the other byte order."""
    return arr.astype(arr.dtype.newbyteorder("S"))


# Each layout makes an array of the given values, in some shape and memory order.
LAYOUTS = {
    "0-d": lambda v: v[:1].reshape(()),
    "1-d": lambda v: v,
    "2-d C": lambda v: v.reshape(2, 3),
    "2-d F": lambda v: np.asfortranarray(v.reshape(2, 3)),
    "3-d C": lambda v: np.concatenate([v, v[::-1]]).reshape(2, 3, 2),
    "3-d F": lambda v: np.asfortranarray(np.concatenate([v, v[::-1]]).reshape(2, 3, 2)),
    "strided slice": lambda v: np.concatenate([v, v]).reshape(3, 4)[::2, 1::2],
    "reversed": lambda v: v[::-1],
    "reversed 2-d": lambda v: v.reshape(2, 3)[::-1, ::-1],
    "transposed": lambda v: v.reshape(2, 3).T,
    "trailing singleton": lambda v: v.reshape(2, 3, 1),
}


@pytest.mark.parametrize("order", ["native", "swapped"])
@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("dtype", list(DTYPES))
def test_numpy_array_arrives_column_major_with_its_kind(dtype, layout, order):
    kind, values = DTYPES[dtype]
    arr = LAYOUTS[layout](np.array(values, dtype=dtype))
    if order == "swapped":
        arr = swapped(arr)
    assert one(arr) == expected(kind, arr)


@pytest.mark.parametrize("shape", [(0, 3), (3, 0), (0,), (2, 0, 4), (0, 0)])
@pytest.mark.parametrize("dtype", ["float64", "int16", "bool", "complex128"])
def test_empty_numpy_array_keeps_its_dimensions(shape, dtype):
    arr = one(np.zeros(shape, dtype=dtype))
    assert arr.kind == w.KINDS[DTYPES[dtype][0]]
    assert arr.dims == w.normalise_dims(shape) and arr.data == b""


@pytest.mark.parametrize("value, want", [
    (lambda: np.float64(1), w.double(1.0)),
    (lambda: np.float32(-2.5), w.single(-2.5)),
    (lambda: np.int8(3), w.int8(3)),
    (lambda: np.uint64(2**64 - 1), w.uint64(2**64 - 1)),
    (lambda: np.int64(-7), w.int64(-7)),
    (lambda: np.bool_(True), w.logical(True)),
    (lambda: np.complex128(1 - 2j), w.complex_double(1 - 2j)),
    (lambda: np.complex64(3j), w.complex_single(3j)),
])
def test_numpy_scalars_take_the_buffer_path(value, want):
    assert one(value()) == want


@pytest.mark.parametrize("arr", [
    np.zeros(2, dtype="float16"),
    np.zeros(2, dtype="longdouble"),
    np.zeros(2, dtype="clongdouble"),
    np.array(["ab", "c"]),
    np.array([1, "x"], dtype=object),
    np.zeros(2, dtype=[("a", "i4"), ("b", "f8")]),
], ids=["float16", "longdouble", "clongdouble", "str", "object", "record"])
def test_numpy_dtypes_without_an_array_kind_are_refused(arr):
    with pytest.raises((TypeError, ValueError)):
        encode(arr)


def test_numpy_array_that_cannot_tell_its_kind_is_refused():
    class Kindless(np.ndarray):
        @property
        def dtype(self):
            raise RuntimeError("no dtype")

    # A subclass has a key of its own and takes the buffer path; a plain ndarray whose dtype kind
    # is not one letter stands in through the registered name.
    class ndarray:  # noqa: N801
        __module__ = "numpy"
        dtype = type("dtype", (), {"kind": "ff"})()

    with pytest.raises(AttributeError, match="^unable to retrieve attribute 'Unable to retrieve kind from string'$"):
        encode(ndarray())
    assert one(np.arange(3.0).view(Kindless)) == w.double([0.0, 1.0, 2.0])


# ---- other buffer exporters -----------------------------------------------------------------------

BUFFERS = [
    (lambda: memoryview(b"abc"), w.uint8([97, 98, 99])),
    (lambda: memoryview(b""), w.uint8([], dims=(1, 0))),
    (lambda: memoryview(bytearray(b"abcdef"))[1:5:2], w.uint8([98, 100])),
    (lambda: memoryview(array.array("d", [1, 2, 3, 4, 5, 6])).cast("B").cast("d", [2, 3]),
     w.double([1, 4, 2, 5, 3, 6], dims=(2, 3))),
    (lambda: memoryview(array.array("i", [1, -2, 3]))[::-1], w.int32([3, -2, 1])),
    (lambda: bytearray(b"\x00hello\xff")[2:5], w.uint8(list(b"ell"))),
    (lambda: array.array("h", [1, -2, 3]), w.int16([1, -2, 3])),
    (lambda: array.array("Q", [2**64 - 1]), w.uint64([2**64 - 1])),
    (lambda: array.array("f", []), w.single([], dims=(1, 0))),
    (lambda: array.array("d", [0.5, -1.0]), w.double([0.5, -1.0])),
    (lambda: type("BytesSub", (bytes,), {})(b"xy"), w.uint8(list(b"xy"))),
]


@pytest.mark.parametrize("make, want", BUFFERS)
def test_buffer_exporters_arrive_with_their_format_and_shape(make, want):
    assert one(make()) == want


def test_buffer_formats_without_an_array_kind_are_refused():
    with pytest.raises(TypeError):
        encode(array.array("u", "ab"))
    with pytest.raises(TypeError):
        encode(memoryview(b"abcd").cast("c"))


def test_exported_buffers_are_released():
    data = bytearray(b"abcd")
    encode(data[1:], memoryview(data))
    data.append(1)  # refused while a view is still held


# ---- package arrays -----------------------------------------------------------------------------

@pytest.mark.parametrize("name", TYPE_NAMES)
def test_package_array_arrives_with_its_kind_and_dimensions(name):
    values = [1, 0, 1, 1, 0, 1] if name == "logical" else [1, 2, 3, 4, 5, 6]
    arr = getattr(orvane, name)(values, size=(3, 2))
    assert one(arr) == w.flat(name, values, dims=(3, 2))


@pytest.mark.parametrize("name", TYPE_NAMES[:-1])
def test_complex_package_array_arrives_as_its_complex_kind(name):
    arr = getattr(orvane, name)([[1, 2, 3]], is_complex=True)
    assert arr._is_complex is True
    assert one(arr) == w.flat("complex_" + name, [1, 2, 3], dims=(1, 3))


def test_package_arrays_of_every_shape():
    for size in [(1, 1), (0, 0), (2, 0), (2, 3, 4), (1, 5)]:
        n = 1
        for d in size:
            n *= d
        got = one(orvane.double(list(range(n)), size=size) if n else orvane.double(size=size))
        assert got == w.double([float(i) for i in range(n)] if n else [], dims=size)


def stand_in(name, **attributes):
    """An object whose type key is that of a package type, without being one."""
    return type(name, (), dict(attributes, __module__="orvane"))()


def test_is_complex_that_is_missing_fails_the_conversion():
    with pytest.raises(AttributeError, match="^unable to retrieve attribute '_is_complex'$"):
        encode(stand_in("int32"))


def test_is_complex_that_cannot_be_judged_fails_with_its_own_exception():
    class Undecided:
        def __bool__(self):
            raise ZeroDivisionError("undecided")

    with pytest.raises(ZeroDivisionError, match="undecided"):
        encode(stand_in("double", _is_complex=Undecided()))


def test_logical_never_reads_is_complex():
    def refuse(self):
        raise AssertionError("read")

    with pytest.raises(TypeError, match="^capsule unable to retrieve object contents$"):
        encode(stand_in("logical", _is_complex=property(refuse)))


def test_object_named_like_a_package_type_has_no_body():
    with pytest.raises(TypeError, match="^capsule unable to retrieve object contents$"):
        encode(stand_in("uint8", _is_complex=False))


# ---- reference counts ---------------------------------------------------------------------------

def test_round_trips_leave_reference_counts_unchanged():
    package = orvane.double([[1.0, 2.0], [3.0, 4.0]])
    arr = np.arange(12, dtype="int16").reshape(3, 4)[:, ::2]
    view = memoryview(b"xyz")
    objects = [package, arr, view, arr.dtype]
    before = [sys.getrefcount(o) for o in objects]
    uses = probes.use_count(package)
    for _ in range(3000):
        encode(package, arr, view)
    assert [sys.getrefcount(o) for o in objects] == before
    assert probes.use_count(package) == uses


# ---- the capsule's slots, replaced for one test ---------------------------------------------------

def capsule_slots():
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    return (ctypes.c_void_p * 5).from_address(get_pointer(oxpy._capi, CAPSULE_NAME))


@contextlib.contextmanager
def replaced_slot(index, function):
    slots = capsule_slots()
    original = slots[index]
    slots[index] = ctypes.cast(function, ctypes.c_void_p).value if function is not None else None
    try:
        yield original
    finally:
        slots[index] = original


def test_buffer_refused_without_a_reason_raises_a_clear_error():
    silent = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)(lambda obj, kind: None)
    with replaced_slot(2, silent):
        with pytest.raises(ValueError, match="^unable to convert the buffer of Python data type 'memoryview' to ORVANE$"):
            encode(memoryview(b"ab"))


def test_every_array_made_from_a_buffer_is_released_once():
    released = []
    original = capsule_slots()[3]
    forward = ctypes.PYFUNCTYPE(None, ctypes.c_void_p)(original)

    def counting(obj):
        released.append(obj)
        forward(obj)

    callback = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(counting)
    with replaced_slot(3, callback):
        encode(memoryview(b"ab"), np.zeros((2, 2)), array.array("b", [1]), np.int8(1), orvane.double([1.0]))
    assert len(released) == 4


@pytest.mark.parametrize("slot, value", [(2, memoryview(b"a")), (1, orvane.double([1.0]))])
def test_missing_capsule_function_is_refused(slot, value):
    with replaced_slot(slot, None):
        with pytest.raises(TypeError, match="^capsule is null$"):
            encode(value)


@pytest.mark.parametrize("shape, dtype", [((2**31 + 1,), np.uint8), ((2**28 + 1,), np.float64),
                                          ((65536, 32769), np.uint8)])
def test_data_larger_than_any_message_is_refused_before_it_is_copied(shape, dtype):
    huge = np.broadcast_to(np.zeros(1, dtype), shape)  # a few bytes describing gigabytes
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    with pytest.raises(ValueError, match="^Unable to serialize the parameters message$"):
        encode([huge])
    # Refused, not copied: the process never held the data.
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak < 256 * 1024
