"""Result bytes to Python values with serialized_str_to_py, as ratios against pickle.loads of the
same values, and the peak memory of decoding the float list against pickle.loads' peak, each
measured in a process of its own (the resident size; tracemalloc does not see the C++ allocations).

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/decode_vs_pickle.py
The route before the wire reader, protobuf's parser, is timed beside the reader by the C++
benchmark build/bin/result_decode, which measures the reader alone; this one measures everything
serialized_str_to_py does, the Python objects included.
Goal: the float list and the strings at most 2 times pickle.loads, in time and the float list in
peak memory; the float64 array at most 0.5 times pickle.loads where the system offers transparent
huge pages (1 where not).
"""
import os
import pickle
import subprocess
import sys
import tempfile

import numpy

import tandrel
from benchsupport import best, echoed, huge_page_mode

GOAL = 2.0

# Run in a child: how far the peak resident size rises above the resident size while one decode of
# the file runs, in KB. The peak is reset first where the system allows it, so that memory freed
# during start-up does not hide part of the rise.
PEAK = r"""
import pickle, sys
import tandrel
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key):
            return int(line.split()[1])
mode, path = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
try:
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    pass
before = status("VmRSS:")
value = tandrel.serialized_str_to_py(data) if mode == "tandrel" else pickle.loads(data)
print(status("VmHWM:") - before)
"""


def peak_mb(mode, data):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(data)
    try:
        out = subprocess.run([sys.executable, "-c", PEAK, mode, f.name], check=True,
                             capture_output=True, text=True, env=os.environ).stdout
        return int(out.split()[-1]) / 1024.0
    finally:
        os.unlink(f.name)


def compare(label, value, decode, pickled, goal=GOAL):
    result = echoed(tandrel.py_to_serialized_str((value,)))
    back = decode(result)
    decoded = best(lambda: decode(result))
    loads = best(lambda: pickle.loads(pickled))
    print(label)
    print("  decode: tandrel %.1f ms, pickle.loads %.1f ms, ratio %.2f (goal <= %.1f)"
          % (decoded * 1e3, loads * 1e3, decoded / loads, goal))
    return result, back


def main():
    floats = [i * 0.5 for i in range(1_000_000)]
    pickled = pickle.dumps((floats,))
    result, back = compare("1,000,000 floats", floats, tandrel.serialized_str_to_py, pickled)
    assert back == [floats]
    ours, theirs = peak_mb("tandrel", result), peak_mb("pickle", pickled)
    print("  peak:   tandrel %.1f MB, pickle.loads %.1f MB, ratio %.2f (goal <= %.0f)"
          % (ours, theirs, ours / theirs, GOAL))

    strings = ["s%d" % i for i in range(100_000)]
    _, back = compare("100,000 short strings", strings, tandrel.serialized_str_to_py, pickle.dumps((strings,)))
    assert back == [strings]

    arr = numpy.arange(10_000_000) * 0.5
    mode = huge_page_mode()
    _, back = compare("10,000,000 float64, then numpy.asarray (transparent huge pages: %s)" % mode, arr,
                      lambda r: numpy.asarray(tandrel.serialized_str_to_py(r)[0]), pickle.dumps(arr, protocol=5),
                      0.5 if mode in ("always", "madvise") else 1.0)
    assert numpy.array_equal(back.ravel(), arr)


if __name__ == "__main__":
    main()
