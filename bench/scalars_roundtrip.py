"""Encoding and decoding a call of three scalars, and a tuple of a few scalars and short strings, as
ratios against pickle.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/scalars_roundtrip.py
Goal: encode at most 1.5 times pickle.dumps, decode at most 2 times pickle.loads.
"""
import pickle

import tandrel
from benchsupport import best, echoed

CASES = [
    ("call of three scalars", (1.5, 42, True)),
    ("9 scalars and short strings", (1.5, 42, True, "alpha", "b", -7, 2.25, "short text", 3 - 4j)),
]
ENCODE_GOAL = 1.5
DECODE_GOAL = 2.0


def compare(label, values):
    params = tandrel.py_to_serialized_str(values)
    # The same values as an engine would send them back: the parameter arrays as outputs.
    result = echoed(params)
    decoded = tandrel.serialized_str_to_py(result)
    assert decoded == list(values), decoded
    pickled = pickle.dumps(values)

    number = 20000
    encode = best(lambda: tandrel.py_to_serialized_str(values), number, repeat=7)
    dumps = best(lambda: pickle.dumps(values), number, repeat=7)
    decode = best(lambda: tandrel.serialized_str_to_py(result), number, repeat=7)
    loads = best(lambda: pickle.loads(pickled), number, repeat=7)

    print(label)
    print("  encode: tandrel %.3f us, pickle.dumps %.3f us, ratio %.2f (goal <= %.1f)"
          % (encode * 1e6, dumps * 1e6, encode / dumps, ENCODE_GOAL))
    print("  decode: tandrel %.3f us, pickle.loads %.3f us, ratio %.2f (goal <= %.1f)"
          % (decode * 1e6, loads * 1e6, decode / loads, DECODE_GOAL))


def main():
    for label, values in CASES:
        compare(label, values)


if __name__ == "__main__":
    main()
