"""Encoding pandas DataFrames (tables and timetables), as ratios against pickle.dumps of the same
frame in the same run: a wide numeric frame, and a mixed one of a float, a text, a datetime (the
row times) and a category column.

Also checks that encoding stays linear in rows: the time per row of a frame three times longer must
grow no more than pickle's does (a fill that copied its target, or a code lookup that walked the
names for every row, would make it grow; caches and page faults touch both alike), with the
allocator's thresholds held steady.

Run with the build tree's packages on the path, e.g.
    PYTHONPATH=build/python /usr/bin/python3 bench/dataframe_encode.py
Goal: at most 3 for the numeric frame, 5 for the mixed one, and a growth per row at three times the
rows within 1.5 times pickle's.
"""
import ctypes
import pickle

import numpy as np
import pandas as pd

import tandrel
from benchsupport import best

NUMERIC_ROWS = 1_000_000
MIXED_ROWS = 100_000
NUMERIC_GOAL = 3.0
MIXED_GOAL = 5.0
LINEAR_GOAL = 1.5


def numeric_frame(rows):
    rng = np.random.default_rng(1)
    return pd.DataFrame({"c%d" % k: rng.standard_normal(rows) for k in range(10)})


def mixed_frame(rows):
    rng = np.random.default_rng(2)
    return pd.DataFrame({
        "when": pd.date_range("2020-01-01", periods=rows, freq="s"),
        "value": rng.standard_normal(rows),
        "name": ["name%d" % (i % 1000) for i in range(rows)],
        "kind": pd.Categorical(rng.choice(["low", "mid", "high"], rows)),
    })


def encode(frame):
    return tandrel.py_to_serialized_str((frame,))


def compare(title, frame, goal):
    encode(frame)
    ours = best(lambda: encode(frame), repeat=5)
    theirs = best(lambda: pickle.dumps(frame), repeat=5)
    print("%s\n  encode: tandrel %.1f ms, pickle.dumps %.1f ms, ratio %.2f (goal <= %.0f)"
          % (title, ours * 1e3, theirs * 1e3, ours / theirs, goal))


def linearity(title, make, rows):
    """Per row at rows and at three times as many, ours and pickle's: memory effects that grow
    with size touch both, so our growth is judged against pickle's."""
    per = []
    for count in (rows, 3 * rows):
        frame = make(count)
        encode(frame)
        per.append((best(lambda: encode(frame)) / count, best(lambda: pickle.dumps(frame)) / count))
    (ours_short, theirs_short), (ours_long, theirs_long) = per
    growth = (ours_long / ours_short) / (theirs_long / theirs_short)
    print("%s: %.1f ns per row at %d, %.1f ns at %d; pickle %.1f and %.1f ns (growth against pickle's %.2f, "
          "goal <= %.1f: linear ~1)" % (title, ours_short * 1e9, rows, ours_long * 1e9, 3 * rows, theirs_short * 1e9,
                                       theirs_long * 1e9, growth, LINEAR_GOAL))


def steady_allocator():
    """glibc moves its thresholds for trimming the heap and for mapping blocks of their own as
    blocks are freed, so per-row times jump between two levels from one size to the next. Fixed at
    their defaults, every large block costs the same at every size, for both peers."""
    try:
        libc = ctypes.CDLL("libc.so.6")
    except OSError:
        return
    m_trim_threshold, m_mmap_threshold = -1, -3
    libc.mallopt(m_mmap_threshold, 128 * 1024)
    libc.mallopt(m_trim_threshold, 128 * 1024)


def main():
    # The mixed frame first: the wide frame's blocks of many megabytes leave the allocator trimming
    # and faulting in pages on later calls, which would blur the smaller frame's figures.
    compare("%d rows of a float, a text, a datetime (row times) and a category column" % MIXED_ROWS,
            mixed_frame(MIXED_ROWS), MIXED_GOAL)
    compare("%d rows of 10 float64 columns" % NUMERIC_ROWS, numeric_frame(NUMERIC_ROWS), NUMERIC_GOAL)
    steady_allocator()
    linearity("mixed frame", mixed_frame, MIXED_ROWS)
    linearity("numeric frame", numeric_frame, NUMERIC_ROWS // 3)


if __name__ == "__main__":
    main()
