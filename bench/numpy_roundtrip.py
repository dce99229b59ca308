"""A 10,000,000-element float64 numpy array both ways, as ratios against peers measured in the same run.

encode: py_to_serialized_str against arr.tobytes() and against pickle.dumps(arr, protocol=5).
decode: serialized_str_to_py plus numpy.asarray of the package array against pickle.loads.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/numpy_roundtrip.py
Goal: encode at most 3 times tobytes, decode at most 3 times pickle.loads.
"""
import pickle

import numpy

import tandrel
from benchsupport import best, echoed

COUNT = 10_000_000
GOAL = 3.0

def main():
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

    print("array: %d float64 (%.0f MB)" % (COUNT, arr.nbytes / 1e6))
    print("encode: tandrel %.2f ms, tobytes %.2f ms, ratio %.2f (goal <= %.0f)"
          % (encode * 1e3, tobytes * 1e3, encode / tobytes, GOAL))
    print("encode: tandrel %.2f ms, pickle.dumps(protocol=5) %.2f ms, ratio %.2f"
          % (encode * 1e3, dumps * 1e3, encode / dumps))
    print("decode: tandrel + numpy.asarray %.2f ms, pickle.loads %.2f ms, ratio %.2f (goal <= %.0f)"
          % (decode * 1e3, loads * 1e3, decode / loads, GOAL))

if __name__ == "__main__":
    main()
