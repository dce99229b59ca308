"""Decoding an engine table of 10 double variables into a pandas DataFrame, as a ratio against
pickle.loads of the same frame, at 100,000 and 1,000,000 rows.

Also checks that the cost stays linear: the time per row at 2,000,000 must stay close to that at
1,000,000 (a column walked through Python, or copied once per row, would show here first). Both
sizes lie beyond what caches and the allocator's reuse of freed blocks hold, which at 100,000 rows
flatter one side or the other depending on the interpreter's allocator.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/table_to_frame.py
Goal: at most 3 at 1,000,000 rows, and per row at 2,000,000 within 1.5 times per row at 1,000,000.
"""
import pickle

import numpy as np
import pandas as pd

import tandrel
from benchsupport import best, wirefixture as w

import tablefixture

GOAL = 3.0
LINEAR_GOAL = 1.5
VARIABLES = 10
SIZES = (100_000, 1_000_000)
LINEAR_SIZES = (1_000_000, 2_000_000)


def engine_table(rows):
    """Result bytes holding a table of VARIABLES double variables of `rows` rows, and its frame."""
    generator = np.random.default_rng(7)
    columns = {"v%d" % k: generator.standard_normal(rows) for k in range(VARIABLES)}
    variables = {name: w.Arr(w.KINDS["double"], (rows, 1), values.tobytes()) for name, values in columns.items()}
    return w.result([tablefixture.table(variables)]), pd.DataFrame(columns)


def measure(rows, report=True):
    result, expected = engine_table(rows)
    (frame,) = tandrel.serialized_str_to_py(result)
    pd.testing.assert_frame_equal(frame, expected)
    pickled = pickle.dumps(expected, protocol=pickle.HIGHEST_PROTOCOL)
    decode = best(lambda: tandrel.serialized_str_to_py(result))
    loads = best(lambda: pickle.loads(pickled))
    if report:
        print("table of %d double variables, %d rows: tandrel %.1f ms, pickle.loads %.1f ms, ratio %.2f (goal <= %.0f)"
              % (VARIABLES, rows, decode * 1e3, loads * 1e3, decode / loads, GOAL))
    return decode / rows


def main():
    per_row = {rows: measure(rows) for rows in SIZES}
    per_row[LINEAR_SIZES[1]] = measure(LINEAR_SIZES[1], report=False)
    short, long = LINEAR_SIZES
    print("per row: %.1f ns at %d, %.1f ns at %d (ratio %.2f, goal <= %.1f: linear ~1)"
          % (per_row[short] * 1e9, short, per_row[long] * 1e9, long, per_row[long] / per_row[short], LINEAR_GOAL))


if __name__ == "__main__":
    main()
