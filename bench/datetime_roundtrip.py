"""1,000,000-element datetime64[ns] and timedelta64[ns] arrays with not-a-time both ways, as ratios
against peers measured in the same run.

encode: py_to_serialized_str of the numpy array, against pickle.dumps of the same array and, for
        datetime64, against numpy.datetime_as_string (the texts the engine receives).
decode: serialized_str_to_py of an engine-made 1-by-N "datetime" (one text per element, missing
        ones for not-a-time) or "duration" (milliseconds, NaN for not-a-time), against
        pickle.loads of the array and, for datetime64, against numpy.array(texts,
        dtype="datetime64[ns]").

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/datetime_roundtrip.py
Goals: timedelta64 at most 5 times pickle each way; datetime64 at most 1.5 times
numpy.datetime_as_string (encode) and 3 times numpy.array of the texts (decode).
"""
import pickle

import numpy

import tandrel
from benchsupport import best, wirefixture as w

COUNT = 1_000_000
TIMEDELTA_GOAL = 5.0
DATETIME_ENCODE_GOAL = 1.5
DATETIME_DECODE_GOAL = 3.0


def report(what, mine, peer, peer_name, goal=None):
    line = "%s: tandrel %.1f ms, %s %.1f ms, ratio %.2f" % (what, mine * 1e3, peer_name, peer * 1e3, mine / peer)
    print(line + (" (goal <= %g)" % goal if goal else ""))


def datetimes():
    rng = numpy.random.default_rng(7)
    # Instants spread over 1970 to 2100, to the nanosecond, every tenth one not-a-time.
    counts = rng.integers(0, 130 * 365 * 86400 * 10**9, COUNT, dtype=numpy.int64)
    arr = counts.view("datetime64[ns]")
    arr[::10] = numpy.datetime64("NaT")
    texts = numpy.datetime_as_string(arr).tolist()
    engine = w.result([w.value_object("datetime", {"DateString": w.string([None if t == "NaT" else t for t in texts])},
                                      dims=(1, 1), external_dims=(1, COUNT))])
    back = tandrel.serialized_str_to_py(engine)[0]
    assert back.dtype == numpy.dtype("datetime64[ns]") and numpy.array_equal(back, arr, equal_nan=True)
    pickled = pickle.dumps(arr)

    print("datetime64[ns]: %d elements, every tenth not-a-time" % COUNT)
    encode = best(lambda: tandrel.py_to_serialized_str((arr,)))
    report("encode", encode, best(lambda: pickle.dumps(arr)), "pickle.dumps")
    report("encode", encode, best(lambda: numpy.datetime_as_string(arr)), "numpy.datetime_as_string",
           DATETIME_ENCODE_GOAL)
    decode = best(lambda: tandrel.serialized_str_to_py(engine))
    report("decode", decode, best(lambda: pickle.loads(pickled)), "pickle.loads")
    report("decode", decode, best(lambda: numpy.array(texts, dtype="datetime64[ns]")), "numpy.array(texts)",
           DATETIME_DECODE_GOAL)


def timedeltas():
    rng = numpy.random.default_rng(8)
    arr = rng.integers(-10**15, 10**15, COUNT, dtype=numpy.int64).view("timedelta64[ns]")
    arr[::10] = numpy.timedelta64("NaT")
    millis = arr.astype("timedelta64[ms]").astype("float64")
    millis[numpy.isnat(arr)] = numpy.nan
    engine = w.result([w.value_object("duration", {"millis": w.double(millis, dims=(1, COUNT))})])
    back = tandrel.serialized_str_to_py(engine)[0]
    assert back.dtype == numpy.dtype("timedelta64[ms]") and back.shape == (1, COUNT)
    assert numpy.array_equal(back[0], arr.astype("timedelta64[ms]"), equal_nan=True)
    pickled = pickle.dumps(arr)

    print("timedelta64[ns]: %d elements, every tenth not-a-time" % COUNT)
    report("encode", best(lambda: tandrel.py_to_serialized_str((arr,)), number=5),
           best(lambda: pickle.dumps(arr), number=5), "pickle.dumps", TIMEDELTA_GOAL)
    report("decode", best(lambda: tandrel.serialized_str_to_py(engine), number=5),
           best(lambda: pickle.loads(pickled), number=5), "pickle.loads", TIMEDELTA_GOAL)


def main():
    datetimes()
    timedeltas()


if __name__ == "__main__":
    main()
