"""Encoding and decoding long lists of floats and of short strings, as ratios against pickle.

Also checks that the cost stays linear: the time per element of a list ten times longer must stay
close to that of the shorter one, both ways. Ten times the floats no longer fit the caches, and
every new float is memory the process has to fault in: pickle's own ratio shows what that costs.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/containers_roundtrip.py
Goal: at most 2 each way.
"""
import pickle

import tandrel
from benchsupport import best, echoed

GOAL = 2.0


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


def per_element(values):
    """Seconds per element: tandrel's encode and decode, pickle's dumps and loads."""
    args = (values,)
    result = echoed(tandrel.py_to_serialized_str(args))
    pickled = pickle.dumps(args)
    calls = [lambda: tandrel.py_to_serialized_str(args), lambda: tandrel.serialized_str_to_py(result),
             lambda: pickle.dumps(args), lambda: pickle.loads(pickled)]
    return [best(call, repeat=5) / len(values) for call in calls]


def linearity():
    # A fill that copied the cell on every store would cost ten times as much per element for the
    # longer list.
    short = per_element([i * 0.5 for i in range(100_000)])
    long = per_element([i * 0.5 for i in range(1_000_000)])
    for way, peer, s, l, ps, pl in (("encode", "dumps", short[0], long[0], short[2], long[2]),
                                    ("decode", "loads", short[1], long[1], short[3], long[3])):
        print("linearity, %s: %.1f ns per float at 100,000, %.1f ns at 1,000,000, ratio %.2f "
              "(pickle.%s %.2f; linear ~1, quadratic ~10)" % (way, s * 1e9, l * 1e9, l / s, peer, pl / ps))


def main():
    compare("1,000,000 floats", [i * 0.5 for i in range(1_000_000)])
    compare("100,000 short strings", ["s%d" % i for i in range(100_000)])
    linearity()


if __name__ == "__main__":
    main()
