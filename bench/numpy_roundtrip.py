"""A 10,000,000-element float64 numpy array both ways, as ratios against peers measured in the same
run, and the memory each way holds beyond the value, each measured in a process of its own.

encode: py_to_serialized_str against arr.tobytes() and against pickle.dumps(arr, protocol=5).
decode: serialized_str_to_py plus numpy.asarray of the package array against pickle.loads.
peak: how far the resident size rises above what the process held before the call (the input
included), in copies of the value's 80 MB; the result itself is one of them.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/numpy_roundtrip.py
and with --without-huge-pages to measure as on a system without them (Linux: the process, and
the children that measure the peaks, are refused huge pages).
Goal: encode at most 0.5 times tobytes and decode at most 0.5 times pickle.loads where the system
offers transparent huge pages, at most 1 where it does not; at most one copy beyond the result
each way.
"""
import ctypes
import os
import pickle
import subprocess
import sys
import tempfile

import numpy

import tandrel
from benchsupport import best, echoed, huge_page_mode

COUNT = 10_000_000
PR_SET_THP_DISABLE = 41

# Run in a child: the rise of the resident size during one call, in KB. The peak is reset first
# where the system allows it, so that memory freed while the input was made does not hide it.
PEAK = r"""
import sys
import numpy, tandrel
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key):
            return int(line.split()[1])
way, path = sys.argv[1], sys.argv[2]
if way == "encode":
    arr = numpy.random.default_rng(7).standard_normal(int(sys.argv[3]))
    call = lambda: tandrel.py_to_serialized_str((arr,))
else:
    data = open(path, "rb").read()
    call = lambda: numpy.asarray(tandrel.serialized_str_to_py(data)[0])
try:
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    pass
before = status("VmRSS:")
kept = call()
print(status("VmHWM:") - before)
"""


def peak_copies(way, result):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(result)
    try:
        out = subprocess.run([sys.executable, "-c", PEAK, way, f.name, str(COUNT)], check=True,
                             capture_output=True, text=True, env=os.environ).stdout
        return int(out.split()[-1]) * 1024.0 / (COUNT * 8)
    finally:
        os.unlink(f.name)


def refuse_huge_pages():
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "transparent huge pages cannot be refused here")


def main():
    mode = huge_page_mode()
    if "--without-huge-pages" in sys.argv[1:]:
        refuse_huge_pages()  # inherited by the children
        mode = "refused to this process"
    goal = 0.5 if mode in ("always", "madvise") else 1.0
    arr = numpy.random.default_rng(7).standard_normal(COUNT)
    params = tandrel.py_to_serialized_str((arr,))
    # The engine's answer: the parameter array sent back as the one output.
    result = echoed(params)
    (back,) = tandrel.serialized_str_to_py(result)
    assert numpy.array_equal(numpy.asarray(back).ravel(), arr)
    pickled = pickle.dumps(arr, protocol=5)

    encode = best(lambda: tandrel.py_to_serialized_str((arr,)), number=3)
    tobytes = best(lambda: arr.tobytes(), number=3)
    dumps = best(lambda: pickle.dumps(arr, protocol=5), number=3)
    decode = best(lambda: numpy.asarray(tandrel.serialized_str_to_py(result)[0]), number=3)
    loads = best(lambda: pickle.loads(pickled), number=3)

    print("array: %d float64 (%.0f MB); transparent huge pages: %s" % (COUNT, arr.nbytes / 1e6, mode))
    print("encode: tandrel %.2f ms, tobytes %.2f ms, ratio %.2f (goal <= %.1f)"
          % (encode * 1e3, tobytes * 1e3, encode / tobytes, goal))
    print("encode: tandrel %.2f ms, pickle.dumps(protocol=5) %.2f ms, ratio %.2f"
          % (encode * 1e3, dumps * 1e3, encode / dumps))
    print("decode: tandrel + numpy.asarray %.2f ms, pickle.loads %.2f ms, ratio %.2f (goal <= %.1f)"
          % (decode * 1e3, loads * 1e3, decode / loads, goal))
    for way in ("encode", "decode"):
        copies = peak_copies(way, result)
        print("peak, %s: %.2f copies of the value above the input, the result included (goal <= 2)" % (way, copies))


if __name__ == "__main__":
    main()
