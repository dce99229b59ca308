"""Mutated engine results through serialized_str_to_py: the seeds of every kind (seedcorpus.py), a
loop of mutations near them (wiremutator.py) and the inputs that once broke a promise, each checked
by resultcheck.py (both routes alike, values usable, the echo decodes, only documented exceptions).

The loop runs TANDREL_MUTATIONS inputs: 100,000 by default in the sanitizer build, where it finds
what matters, and 10,000 in the other builds. An input that breaks a promise is written to
TANDREL_BUILD_DIR/fuzz/artifacts (or the temporary directory) and shown in the failure; while the
loop runs, the standard error (the module's report of each refused message, and a sanitizer's
report of a crash) goes to loop-stderr there, and each input to last-input before it is decoded."""
import contextlib
import os
import sys
import tempfile

import pytest

import resultcheck
import seedcorpus
from conftest import UNDER_ASAN
from wiremutator import Mutator

SEEDS = seedcorpus.results()


def mutation_count():
    text = os.environ.get("TANDREL_MUTATIONS")
    if text:
        return int(text)
    return 100_000 if UNDER_ASAN else 10_000


def artifacts():
    directory = os.path.join(os.environ.get("TANDREL_BUILD_DIR") or tempfile.gettempdir(), "fuzz", "artifacts")
    os.makedirs(directory, exist_ok=True)
    return directory


def keep(data, name):
    path = os.path.join(artifacts(), name)
    with open(path, "wb") as f:
        f.write(data)
    return path


@contextlib.contextmanager
def standard_error_to(path):
    sys.stderr.flush()
    saved = os.dup(2)
    with open(path, "wb") as target:
        os.dup2(target.fileno(), 2)
    try:
        yield
    finally:
        sys.stderr.flush()
        os.dup2(saved, 2)
        os.close(saved)


@pytest.mark.parametrize("data", [data for _, data in SEEDS], ids=[name for name, _ in SEEDS])
def test_every_seed_keeps_every_promise(data):
    resultcheck.check(data)


# Inputs the loop or the fuzz targets once found, with what broke, kept as they were found.
FOUND = [
]


@pytest.mark.parametrize("data", [bytes.fromhex(h) for _, h in FOUND], ids=[name for name, _ in FOUND])
def test_inputs_that_once_broke_a_promise_keep_every_promise(data):
    resultcheck.check(data)


def test_mutated_results_keep_every_promise():
    mutator = Mutator([data for _, data in SEEDS], seed=20260101)
    last = os.path.join(artifacts(), "last-input")
    with standard_error_to(os.path.join(artifacts(), "loop-stderr")), open(last, "wb") as current:
        for i in range(mutation_count()):
            data = mutator.next()
            current.seek(0)
            current.truncate()
            current.write(data)
            current.flush()
            try:
                resultcheck.check(data)
            except resultcheck.Fault as fault:
                path = keep(data, "mutation-%d" % i)
                pytest.fail("input %d (%s): %s\n  bytes: %s" % (i, path, fault, data.hex()[:2000]), pytrace=False)
