"""Encoding and decoding a tuple of a few scalars and short strings, as ratios against pickle.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/scalars_roundtrip.py
Goal: at most 5 each way.
"""
import pickle

import tandrel
from benchsupport import best, echoed

VALUES = (1.5, 42, True, "alpha", "b", -7, 2.25, "short text", 3 - 4j)
GOAL = 5.0

def main():
    params = tandrel.py_to_serialized_str(VALUES)
    # The same values as an engine would send them back: the parameter arrays as outputs.
    result = echoed(params)
    decoded = tandrel.serialized_str_to_py(result)
    assert decoded == list(VALUES), decoded
    pickled = pickle.dumps(VALUES)

    number = 20000
    encode = best(lambda: tandrel.py_to_serialized_str(VALUES), number, repeat=7)
    dumps = best(lambda: pickle.dumps(VALUES), number, repeat=7)
    decode = best(lambda: tandrel.serialized_str_to_py(result), number, repeat=7)
    loads = best(lambda: pickle.loads(pickled), number, repeat=7)

    print("values: %d scalars and short strings" % len(VALUES))
    print("encode: tandrel %.2f us, pickle.dumps %.2f us, ratio %.2f (goal <= %.0f)"
          % (encode * 1e6, dumps * 1e6, encode / dumps, GOAL))
    print("decode: tandrel %.2f us, pickle.loads %.2f us, ratio %.2f (goal <= %.0f)"
          % (decode * 1e6, loads * 1e6, decode / loads, GOAL))

if __name__ == "__main__":
    main()
