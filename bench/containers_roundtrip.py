"""Encoding and decoding long lists of floats and of short strings, as ratios against pickle.

Also checks that filling a cell stays linear: the time per element of a list three times longer
must stay close to that of the shorter one.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/containers_roundtrip.py
Goal: at most 5 each way.
"""
import pickle

import tandrel
from benchsupport import best, echoed

GOAL = 5.0

def compare(label, value):
    args = (value,)
    params = tandrel.py_to_serialized_str(args)
    result = echoed(params)
    assert tandrel.serialized_str_to_py(result) == [value]
    pickled = pickle.dumps(args)

    encode = best(lambda: tandrel.py_to_serialized_str(args))
    dumps = best(lambda: pickle.dumps(args))
    decode = best(lambda: tandrel.serialized_str_to_py(result))
    loads = best(lambda: pickle.loads(pickled))
    print(label)
    print("  encode: tandrel %.1f ms, pickle.dumps %.1f ms, ratio %.2f (goal <= %.0f)"
          % (encode * 1e3, dumps * 1e3, encode / dumps, GOAL))
    print("  decode: tandrel %.1f ms, pickle.loads %.1f ms, ratio %.2f (goal <= %.0f)"
          % (decode * 1e3, loads * 1e3, decode / loads, GOAL))

def linearity():
    # Past the caches both sizes pay the same per element; a fill that copied the cell on every
    # store would cost three times as much per element for the longer list.
    short = [float(i) for i in range(1_000_000)]
    long = [float(i) for i in range(3_000_000)]
    per_short = best(lambda: tandrel.py_to_serialized_str((short,)), repeat=3) / len(short)
    per_long = best(lambda: tandrel.py_to_serialized_str((long,)), repeat=3) / len(long)
    print("cell fill: %.1f ns per element at 1,000,000, %.1f ns at 3,000,000 (ratio %.2f: linear ~1, quadratic ~3)"
          % (per_short * 1e9, per_long * 1e9, per_long / per_short))

def main():
    compare("1,000,000 floats", [i * 0.5 for i in range(1_000_000)])
    compare("100,000 short strings", ["s%d" % i for i in range(100_000)])
    linearity()

if __name__ == "__main__":
    main()
