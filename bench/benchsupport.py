"""What the Python benchmarks share: the build tree's test helpers on the path, timing, the
engine's answer to a parameters message, and the system's huge-page mode."""
import os
import sys
import timeit

_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(_root, "tests", "python"))
os.environ.setdefault("TANDREL_BUILD_DIR", os.path.join(_root, "build"))


def best(stmt, number=1, repeat=5):
    """The best time of one run of stmt, in seconds."""
    return min(timeit.repeat(stmt, number=number, repeat=repeat)) / number


def _varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def echoed(params):
    """The result an engine gives when it sends the parameter arrays straight back as outputs.

    Each argument field of ORVANE_Params (2) becomes an output field of ORVANE_Result (1), taken
    from the bytes as they are: a message library parsing a large message here would leave the
    process's heap warm, and the peers would be timed on memory that no longer faults."""
    out = bytearray()
    at = 0
    while at < len(params):
        tag, at = _varint(params, at)
        if tag == 0x08:  # nargout
            _, at = _varint(params, at)
            continue
        assert tag == 0x12, tag
        length, start = _varint(params, at)
        out += b"\x0a" + params[at:start] + params[start:start + length]
        at = start + length
    return bytes(out)


def huge_page_mode():
    """The transparent-huge-page mode the benchmark runs under ("always", "madvise", "never"),
    or "unavailable"."""
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            text = f.read()
    except OSError:
        return "unavailable"
    return text[text.index("[") + 1:text.index("]")] if "[" in text else text.strip()
