"""Round trip of real Python values through tandrel, with this script playing the engine.

The parameters message that py_to_serialized_str writes is answered the way a test engine
would: every argument array is sent back as an output array of the result message.
"""
import math
import sys

import tandrel


def read_varint(buf, pos):
    value = shift = 0
    while True:
        byte = buf[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        if byte < 0x80:
            return value, pos
        shift += 7


def echo_engine(params: bytes) -> bytes:
    """Turns a parameters message into a result whose outputs are its arguments."""
    out = bytearray()
    pos = 0
    while pos < len(params):
        key, pos = read_varint(params, pos)
        field, wire = key >> 3, key & 7
        if wire == 0:
            _, pos = read_varint(params, pos)
            continue
        length, start = read_varint(params, pos)
        pos = start + length
        if field == 2:  # an argument array becomes an output array
            out.append(0x0A)
            n = length
            while n >= 0x80:
                out.append((n & 0x7F) | 0x80)
                n >>= 7
            out.append(n)
            out += params[start:pos]
    return bytes(out)


def main():
    values = [3.5, -7, True, 2 + 1j, "héllo wörld", b"\x00\x01\xff", math.inf,
              [1, "two", [3.0]], {"alpha": 1, "beta": (True, "b")}]
    try:
        import numpy
        values.append(numpy.arange(6, dtype=numpy.float64).reshape(2, 3))
    except ImportError:
        pass
    import orvane
    values.append(orvane.dictionary({"gain": 1.5, "label": "x"}))
    values = tuple(values)
    params = tandrel.py_to_serialized_str(values, nargout=len(values))
    print(f"parameters message: {len(params)} bytes")
    result = tandrel.serialized_str_to_py(echo_engine(params))
    for sent, back in zip(values, result):
        print(f"  {sent!r}\n      -> {back!r}")
    error = tandrel.serialized_str_to_py(
        b"\x12\x1b\x0a\x0cdemo failure\x12\x0bdemo:failed")
    print(f"error result: {error!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
