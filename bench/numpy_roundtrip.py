"""A 10,000,000-element float64 numpy array both ways, as ratios against peers measured in the same run.

encode: py_to_serialized_str against arr.tobytes() and against pickle.dumps(arr, protocol=5).
decode: serialized_str_to_py plus numpy.asarray of the package array against pickle.loads.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/numpy_roundtrip.py
Goal: encode at most 3 times tobytes, decode at most 3 times pickle.loads.
"""
import os
import pickle
import sys
import timeit

_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(_root, "tests", "python"))
os.environ.setdefault("TANDREL_BUILD_DIR", os.path.join(_root, "build"))

import numpy  # noqa: E402

import tandrel  # noqa: E402
import wirefixture  # noqa: E402

COUNT = 10_000_000
GOAL = 3.0


def best(stmt, number=3, repeat=5):
    return min(timeit.repeat(stmt, number=number, repeat=repeat)) / number


def main():
    arr = numpy.random.default_rng(7).standard_normal(COUNT)
    params = tandrel.py_to_serialized_str((arr,))
    # The engine's answer: the parameter array sent back as the one output.
    result = wirefixture.result(wirefixture.decode_params(params)[1])
    (back,) = tandrel.serialized_str_to_py(result)
    assert numpy.array_equal(numpy.asarray(back).ravel(), arr)
    pickled = pickle.dumps(arr, protocol=5)

    encode = best(lambda: tandrel.py_to_serialized_str((arr,)))
    tobytes = best(lambda: arr.tobytes())
    dumps = best(lambda: pickle.dumps(arr, protocol=5))
    decode = best(lambda: numpy.asarray(tandrel.serialized_str_to_py(result)[0]))
    loads = best(lambda: pickle.loads(pickled))

    print("array: %d float64 (%.0f MB)" % (COUNT, arr.nbytes / 1e6))
    print("encode: tandrel %.2f ms, tobytes %.2f ms, ratio %.2f (goal <= %.0f)"
          % (encode * 1e3, tobytes * 1e3, encode / tobytes, GOAL))
    print("encode: tandrel %.2f ms, pickle.dumps(protocol=5) %.2f ms, ratio %.2f"
          % (encode * 1e3, dumps * 1e3, encode / dumps))
    print("decode: tandrel + numpy.asarray %.2f ms, pickle.loads %.2f ms, ratio %.2f (goal <= %.0f)"
          % (decode * 1e3, loads * 1e3, decode / loads, GOAL))


if __name__ == "__main__":
    main()
