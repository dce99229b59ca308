"""Encoding an orvane.dictionary of string keys to floats and decoding it back, as ratios against
pickle of a dict holding the same pairs.

Also checks that both directions stay linear: the time per pair of a dictionary three times larger
must stay close to that of the smaller one (a write that copied the keys or values array, or a
decode that walked them from the start for every pair, would make it quadratic).

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/dictionary_roundtrip.py
Goal: at most 5 each way, and per pair at 300,000 within 1.5 times per pair at 100,000.
"""
import pickle

import orvane
import tandrel
from benchsupport import best, echoed

GOAL = 5.0
LINEAR_GOAL = 1.5
COUNT = 100_000


def pairs(count):
    return {"key%d" % i: i * 0.5 for i in range(count)}


def compare():
    plain = pairs(COUNT)
    dictionary = orvane.dictionary(plain)
    params = tandrel.py_to_serialized_str((dictionary,))
    result = echoed(params)
    (back,) = tandrel.serialized_str_to_py(result)
    assert back == dictionary and list(back.keys()) == list(plain)
    pickled = pickle.dumps(plain)

    encode = best(lambda: tandrel.py_to_serialized_str((dictionary,)))
    dumps = best(lambda: pickle.dumps(plain))
    decode = best(lambda: tandrel.serialized_str_to_py(result))
    loads = best(lambda: pickle.loads(pickled))
    print("orvane.dictionary of %d str keys to floats" % COUNT)
    print("  encode: tandrel %.1f ms, pickle.dumps %.1f ms, ratio %.2f (goal <= %.0f)"
          % (encode * 1e3, dumps * 1e3, encode / dumps, GOAL))
    print("  decode: tandrel %.1f ms, pickle.loads %.1f ms, ratio %.2f (goal <= %.0f)"
          % (decode * 1e3, loads * 1e3, decode / loads, GOAL))


def linearity():
    sizes = (COUNT, 3 * COUNT)
    per = {}
    for count in sizes:
        dictionary = orvane.dictionary(pairs(count))
        result = echoed(tandrel.py_to_serialized_str((dictionary,)))
        per[count] = {
            "encode": best(lambda: tandrel.py_to_serialized_str((dictionary,)), repeat=3) / count,
            "decode": best(lambda: tandrel.serialized_str_to_py(result), repeat=3) / count,
        }
    short, long = sizes
    for step in ("encode", "decode"):
        print("%s: %.1f ns per pair at %d, %.1f ns at %d (ratio %.2f, goal <= %.1f: linear ~1, quadratic ~3)"
              % (step, per[short][step] * 1e9, short, per[long][step] * 1e9, long,
                 per[long][step] / per[short][step], LINEAR_GOAL))


def main():
    compare()
    linearity()


if __name__ == "__main__":
    main()
