"""The two module functions driven through the wire fixture: what the engine would receive, and
what Python gets back from results the engine would send."""
import tandrel
import wirefixture as w


def encode(*values):
    """The parameter arrays of a call with these arguments, as descriptions."""
    nargout, arrays = w.decode_params(tandrel.py_to_serialized_str(values))
    assert nargout == 1
    return arrays


def encode_one(value):
    (array,) = encode(value)
    return array


def decode(*arrays):
    """The outputs of a result holding these arrays."""
    return tandrel.serialized_str_to_py(w.result(arrays))


def decode_one(array):
    (value,) = decode(array)
    return value


def decode_field(array):
    """The value of a struct field: unlike a result output or a cell element, an empty one goes
    through the converter maps."""
    return decode_one(w.struct({"f": array}))["f"]


def round_trip(value):
    """value as the engine would get it and send straight back."""
    return decode_one(*encode(value))
