"""Numeric and logical results through serialized_str_to_py: package arrays, or Python scalars for one element."""
import contextlib
import ctypes
import sys

import pytest

import orvane
import orvanemultidimarrayforpython as oxpy
import oxpy_probes as probes
import tandrel
import wirefixture as w
from calls import decode, round_trip

np = pytest.importorskip("numpy")

CAPSULE_NAME = b"orvanemultidimarrayforpython._capi"
KIND_TYPES = {"logical": "logical", "double": "double", "single": "single",
              "int8": "int8", "uint8": "uint8", "int16": "int16", "uint16": "uint16",
              "int32": "int32", "uint32": "uint32", "int64": "int64", "uint64": "uint64"}
KIND_TYPES.update({"complex_" + k: v for k, v in KIND_TYPES.items() if k != "logical"})


def values_of(kind, n):
    return [bool(i % 2) for i in range(n)] if kind == "logical" else [i + 1 for i in range(n)]


@pytest.mark.parametrize("kind", list(KIND_TYPES))
@pytest.mark.parametrize("dims", [(2, 3), (1, 4), (4, 1), (2, 3, 2)])
def test_non_scalar_result_is_a_package_array_of_its_kind(kind, dims):
    values = values_of(kind, w.numel(dims))
    (out,) = decode(w.flat(kind, values, dims=dims))
    assert type(out) is getattr(orvane, KIND_TYPES[kind])
    assert out.size == dims
    if kind != "logical":
        assert out._is_complex is kind.startswith("complex")
    want = np.array(values).reshape(dims, order="F")
    # Complex integers have no buffer format, so numpy reads them through their nested list.
    got = np.array(out.tolist()) if kind.startswith("complex_") and "int" in kind else np.array(out)
    assert np.array_equal(got, want)


# An output without elements is an empty list whatever its kind; inside a struct it keeps its kind.
@pytest.mark.parametrize("kind", ["double", "logical", "complex_int8", "uint64"])
@pytest.mark.parametrize("dims", [(0, 0), (0, 3), (2, 0, 4)])
def test_empty_struct_field_is_a_package_array_of_its_dimensions(kind, dims):
    (out,) = decode(w.struct({"empty": w.flat(kind, [], dims=dims)}))
    field = out["empty"]
    assert type(field) is getattr(orvane, KIND_TYPES[kind])
    assert field.size == dims and len(field) == 0


@pytest.mark.parametrize("make", [
    lambda: decode(w.struct({"empty": w.double([], dims=(0, 2**63 + 5))}))[0]["empty"],
    lambda: decode(w.struct({"empty": w.double([], dims=(0, 2**64 - 1))}))[0]["empty"],
    lambda: orvane.double(size=(2**60, 0)),  # the stride of its second dimension is 2**63 bytes
], ids=["dimension-2**63+5", "dimension-2**64-1", "stride-2**63"])
def test_empty_array_too_large_for_a_buffer_refuses_to_export_one(make):
    # The buffer protocol counts in Py_ssize_t: such a layout must never reach a consumer as a
    # negative or wrapped shape.
    field = make()
    assert len(field) == 0
    for consumer in (memoryview, bytes):
        with pytest.raises(BufferError, match="^orvane.double array dimensions are too large for a buffer$"):
            consumer(field)


@pytest.mark.parametrize("kind, value, want", [
    ("double", 2.5, 2.5), ("single", -1.5, -1.5), ("int8", -3, -3), ("uint64", 2**64 - 1, 2**64 - 1),
    ("logical", True, True), ("complex_double", 1 - 2j, 1 - 2j), ("complex_int16", 3 + 4j, 3 + 4j),
])
@pytest.mark.parametrize("dims", [(1, 1), (1, 1, 1)])
def test_one_element_result_is_a_python_scalar(kind, value, want, dims):
    (out,) = decode(w.flat(kind, [value], dims=dims))
    assert out == want and type(out) is type(want)


DTYPES = ["bool", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64",
          "float32", "float64", "complex64", "complex128"]
SHAPES = [(2, 3), (3, 2, 4), (5, 1), (2, 2, 2, 2)]


@pytest.mark.parametrize("fortran", [False, True])
@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("dtype", DTYPES)
def test_numpy_array_comes_back_equal(dtype, shape, fortran):
    arr = (np.arange(np.prod(shape)) % 7).astype(dtype).reshape(shape)
    if dtype.startswith("complex"):
        arr = arr - 1j * arr[::-1] if arr.ndim else arr
    if fortran:
        arr = np.asfortranarray(arr)
    back = np.array(round_trip(arr))
    assert back.dtype == arr.dtype and back.shape == arr.shape
    assert np.array_equal(back, arr)


def test_vectors_come_back_as_rows():
    arr = np.array([3.0, -1.0, 2.0])
    back = round_trip(arr)
    assert back.size == (1, 3)
    assert np.array_equal(np.asarray(back), arr.reshape(1, 3))
    assert np.array_equal(np.asarray(round_trip(arr[::-1].copy().reshape(3, 1))), arr[::-1].reshape(3, 1))


def test_non_native_byte_order_comes_back_as_values():
    arr = np.arange(6, dtype=">f8").reshape(2, 3)
    back = np.array(round_trip(arr))
    assert back.dtype == np.float64 and np.array_equal(back, arr)


def test_package_array_survives_a_round_trip():
    arr = orvane.int32([[1, 2, 3], [4, 5, 6]])
    back = round_trip(arr)
    assert type(back) is orvane.int32 and back == arr and back.size == (2, 3)


def test_result_owns_its_body_alone():
    matrix, mask = decode(w.double([1, 2, 3, 4], dims=(2, 2)), w.logical([True, False]))
    assert probes.use_count(matrix) == 1 and probes.use_count(mask) == 1
    assert sys.getrefcount(matrix) == 2 and sys.getrefcount(mask) == 2


def test_many_decodes_keep_counts_steady():
    result = w.result([w.complex_single([1j, 2, 3], dims=(3, 1)), w.uint8([1, 2], dims=(1, 2))])
    before = sys.getrefcount(result)
    for _ in range(3000):
        column, row = tandrel.serialized_str_to_py(result)
        assert probes.use_count(column) == 1 and probes.use_count(row) == 1
        assert sys.getrefcount(column) == 2 and sys.getrefcount(row) == 2
    assert sys.getrefcount(result) == before


def test_result_body_stays_alive_with_its_views():
    (out,) = decode(w.double([1, 2, 3, 4, 5, 6], dims=(2, 3)))
    view = np.asarray(out)
    del out
    assert view.tolist() == [[1.0, 3.0, 5.0], [2.0, 4.0, 6.0]]


@contextlib.contextmanager
def missing_slot(index):
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    slots = (ctypes.c_void_p * 5).from_address(get_pointer(oxpy._capi, CAPSULE_NAME))
    original = slots[index]
    slots[index] = None
    try:
        yield
    finally:
        slots[index] = original


def test_without_the_capsule_function_non_scalar_results_are_refused():
    with missing_slot(0):
        with pytest.raises(ValueError, match="^capsule is null$"):
            decode(w.double([1, 2]))
        assert decode(w.double(1.5)) == [1.5]
