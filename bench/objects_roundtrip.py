"""Decoding a long object array to an orvane.object and encoding the proxy back, as ratios against
pickle of a list of dicts holding the same values.

Also checks that decoding, encoding and indexing every element one by one stay linear: the time per
element of an array three times longer must stay close to that of the shorter one (an index that
copied the array would make indexing every element quadratic).

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/objects_roundtrip.py
Goal: at most 4 each way.
"""
import pickle

import tandrel
from benchsupport import best, wirefixture as w

GOAL = 4.0
COUNT = 100_000


def objects_result(count):
    """A result holding one 1-by-count object array, each object with a double and a short char row."""
    array = w.value_object("pkg.Reading",
                           [{"value": w.double(i * 0.5), "label": w.char("r%d" % (i % 1000))} for i in range(count)])
    return w.result([array])


def same_values(count):
    return [{"value": i * 0.5, "label": "r%d" % (i % 1000)} for i in range(count)]


def compare():
    result = objects_result(COUNT)
    (proxy,) = tandrel.serialized_str_to_py(result)
    assert proxy.size == (1, COUNT)
    values = same_values(COUNT)
    pickled = pickle.dumps(values)

    decode = best(lambda: tandrel.serialized_str_to_py(result))
    loads = best(lambda: pickle.loads(pickled))
    encode = best(lambda: tandrel.py_to_serialized_str((proxy,)))
    dumps = best(lambda: pickle.dumps(values))
    print("1-by-%d object array, a double and a char row per object" % COUNT)
    print("  decode: tandrel %.1f ms, pickle.loads %.1f ms, ratio %.2f (goal <= %.0f)"
          % (decode * 1e3, loads * 1e3, decode / loads, GOAL))
    print("  encode: tandrel %.1f ms, pickle.dumps %.1f ms, ratio %.2f (goal <= %.0f)"
          % (encode * 1e3, dumps * 1e3, encode / dumps, GOAL))


def index_every_element(proxy):
    row = proxy[0]
    for j in range(len(row)):
        row[j]


def linearity():
    sizes = (COUNT, 3 * COUNT)
    per = {}
    for count in sizes:
        result = objects_result(count)
        (proxy,) = tandrel.serialized_str_to_py(result)
        per[count] = {
            "decode": best(lambda: tandrel.serialized_str_to_py(result), repeat=3) / count,
            "encode": best(lambda: tandrel.py_to_serialized_str((proxy,)), repeat=3) / count,
            "index": best(lambda: index_every_element(proxy), repeat=3) / count,
        }
    short, long = sizes
    for step in ("decode", "encode", "index"):
        print("%s: %.1f ns per element at %d, %.1f ns at %d (ratio %.2f: linear ~1, quadratic ~3)"
              % (step, per[short][step] * 1e9, short, per[long][step] * 1e9, long,
                 per[long][step] / per[short][step]))


def main():
    compare()
    linearity()


if __name__ == "__main__":
    main()
