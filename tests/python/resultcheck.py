"""What any bytes may do to serialized_str_to_py, and what the values it returns must bear: shared by
the libFuzzer target that embeds the interpreter and by the Python mutation loop.

check(data) decodes the bytes as bytes (the direct route), as a bytearray and as a memoryview (the
general route), uses every value the way a caller would (lengths, indexing, iteration, texts,
numpy views) and sends it back through py_to_serialized_str, whose parameters are decoded once
more as a result. Each step gives a value or an exception of the kinds the module documents;
anything else (another exception type, SystemError, a broken exit rule, different outcomes of the
two routes) raises Fault.
"""
import datetime
import sys

import orvane
import orvanemultidimarrayforpython as oxpy
import tandrel
from wiremutator import read_varint

try:
    import numpy
except ImportError:
    numpy = None
try:
    import pandas
except ImportError:
    pandas = None

# What decoding, using and encoding may raise. UnicodeDecodeError is a ValueError (texts of lone
# surrogates); a zone name that zoneinfo does not know raises its ZoneInfoNotFoundError, a KeyError.
# Walking proxies and dictionaries raises IndexError and KeyError; the buffers of complex integer
# arrays, which no buffer format describes, raise BufferError.
DECODE_ERRORS = (ValueError, TypeError, OverflowError, KeyError)
USE_ERRORS = (ValueError, TypeError, OverflowError, IndexError, KeyError, BufferError)
ENCODE_ERRORS = (ValueError, TypeError, OverflowError, IndexError)

# Texts of the exit rule: an exception that carries one marks a fault in the module, not in the data.
BROKEN_RULE = ("a conversion returned a value while a Python exception was pending",
               "a conversion failed without setting a Python exception")

PACKAGE_ARRAYS = tuple(getattr(oxpy, name) for name in (
    "double", "single", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "logical"))

# How far into a value the checks walk, and how many items of each container they visit.
MAX_DEPTH = 12
MAX_ITEMS = 6


class Fault(AssertionError):
    """The module broke a promise on some input."""


def _outcome(call, allowed, what):
    """(value, None) or (None, exception) of call(); Fault for an exception of no allowed kind."""
    try:
        return call(), None
    except allowed as error:
        text = str(error)
        if any(rule in text for rule in BROKEN_RULE):
            raise Fault("%s: %s: %s" % (what, type(error).__name__, text)) from error
        return None, error
    except RecursionError:
        # A nesting deeper than the interpreter's limit is refused like any other: a RecursionError
        # is a RuntimeError, never one of the allowed kinds above, so it is checked here.
        return None, RecursionError()
    except Exception as error:
        raise Fault("%s: %s: %s" % (what, type(error).__name__, error)) from error


def _exercise(value, depth=0):
    """Uses the value as a caller would; only the allowed exceptions may come out of any step."""
    if depth > MAX_DEPTH:
        return
    kind = type(value)
    if kind in (list, tuple):
        for item in value[:MAX_ITEMS]:
            _exercise(item, depth + 1)
    elif kind is dict:
        for key in list(value)[:MAX_ITEMS]:
            _exercise(value[key], depth + 1)
    elif kind is orvane.dictionary:
        _step(lambda: (len(value), repr(value), value.keys(), value.values(), value.todict()), "dictionary")
        for key, item in list(value.items())[:MAX_ITEMS]:
            _step(lambda: value[key], "dictionary item")
            _exercise(item, depth + 1)
        _step(lambda: value == value, "dictionary equality")
    elif kind is orvane.object:
        _step(lambda: (len(value), value.size, repr(value), value == value), "object")
        length, _ = _outcome(lambda: len(value), USE_ERRORS, "object length")
        for i in range(min(length or 0, 3)):
            item, _ = _outcome(lambda: value[i], USE_ERRORS, "object item")
            _exercise(item, depth + 1)
        _step(lambda: value[-1], "object last item")
    elif kind in PACKAGE_ARRAYS:
        _step(lambda: (len(value), value.size, repr(value), value == value), "package array")
        if _few_lists(value.size):
            _step(value.tolist, "package array as lists")
        _step(lambda: memoryview(value).tobytes(), "package array buffer")
        if numpy is not None:
            _step(lambda: _numpy_sum(value), "package array as numpy")
        if len(value):
            _step(lambda: value[len(value) - 1], "package array item")
    elif numpy is not None and kind is numpy.ndarray:
        _step(lambda: (value.ravel()[:MAX_ITEMS].tolist(), str(value), value.dtype), "numpy array")
    elif pandas is not None and kind is pandas.DataFrame:
        _step(lambda: (value.shape, list(value.columns), value.dtypes.tolist(), value.index.tolist()), "frame")
        for name in list(value.columns)[:MAX_ITEMS]:
            column = value[name]
            if getattr(column, "ndim", 1) == 1:
                for item in column.tolist()[:MAX_ITEMS]:
                    _exercise(item, depth + 1)
    elif kind in (datetime.datetime, datetime.timedelta):
        _step(lambda: (str(value), value.utcoffset() if kind is datetime.datetime else None), "date or time")
    elif kind is str:
        _step(lambda: value.encode("utf-8", "surrogatepass"), "text")


def _numpy_sum(value):
    with numpy.errstate(all="ignore"):  # sums of infinities and NaN are no fault here
        return numpy.asarray(value).sum()


def _few_lists(shape):
    """Whether nested lists of this shape are few: a shape of zeros and huge dimensions holds no
    element but asks for a list per position of its leading dimensions (as numpy's tolist does)."""
    count = 1
    for d in shape[:-1]:
        count *= max(d, 1)
    return count <= 10000


def _step(call, what):
    _outcome(call, USE_ERRORS, what)


def params_to_result(params):
    """The result that would echo the arguments of a parameters message: its "rhs" fields (2) become
    "lhs" fields (1), the output count (1) is dropped."""
    out = bytearray()
    i, end = 0, len(params)
    while i < end:
        tag, i = _varint(params, i)
        if tag == 0x08:
            _, i = _varint(params, i)
            continue
        length, j = _varint(params, i)
        if tag != 0x12 or j + length > end:
            raise Fault("the module wrote parameters that do not parse: %r" % bytes(params[:64]))
        out += b"\x0a" + params[i:j + length]
        i = j + length
    return bytes(out)


def _varint(data, i):
    value, i = read_varint(data, i)
    if value is None:
        raise Fault("the module wrote a broken varint: %r" % bytes(data[:64]))
    return value, i


def _signature(outcome):
    """What must agree between the routes: the value's type and shape, or the exception and its text."""
    value, error = outcome
    if error is not None:
        return ("raised", type(error).__name__, str(error))
    if type(value) is list:
        return ("list", tuple(type(v).__name__ for v in value))
    return (type(value).__name__,)


def decode(data, what="decode"):
    """(value, exception) of serialized_str_to_py(data), exceptions of the allowed kinds only."""
    value, error = _outcome(lambda: tandrel.serialized_str_to_py(data), DECODE_ERRORS, what)
    if error is None and type(value) not in (list, dict):
        raise Fault("%s gave a %s" % (what, type(value).__name__))
    return value, error


def check(data, echo=True):
    """Every promise of the module on these bytes; raises Fault on a broken one."""
    data = bytes(data)
    direct = decode(data, "decode of bytes")
    general = decode(bytearray(data), "decode of a bytearray")
    viewed = decode(memoryview(data), "decode of a memoryview")
    if _signature(direct) != _signature(general) or _signature(general) != _signature(viewed):
        raise Fault("the routes differ: %r, %r, %r" % (_signature(direct), _signature(general), _signature(viewed)))
    value, error = direct
    if error is not None:
        return
    _exercise(value)
    if not echo or type(value) is not list:
        return
    # A tuple of the outputs takes the direct writer where it can, a list the general route.
    params, _ = _outcome(lambda: tandrel.py_to_serialized_str(tuple(value)), ENCODE_ERRORS, "encode")
    if params is not None:
        again, _ = decode(params_to_result(params), "decode of the echo")
        _exercise(again)
    _outcome(lambda: tandrel.py_to_serialized_str(value), ENCODE_ERRORS, "encode of a list")


def main(paths):
    """Checks each file given (a seed or an artifact of the fuzz target)."""
    for path in paths:
        with open(path, "rb") as f:
            check(f.read())
        print("ok", path)


if __name__ == "__main__":
    main(sys.argv[1:])
