"""Shared test support: markers for the optional packages and a leak check for repeated calls."""
import gc
import importlib.util
import os
import sys
import tempfile

import pytest

# Hypothesis keeps its caches out of the source tree.
os.environ.setdefault("HYPOTHESIS_STORAGE_DIRECTORY", os.path.join(tempfile.gettempdir(), "tandrel-hypothesis"))

HAVE_NUMPY = importlib.util.find_spec("numpy") is not None
HAVE_PANDAS = importlib.util.find_spec("pandas") is not None

needs_numpy = pytest.mark.skipif(not HAVE_NUMPY, reason="numpy is not installed")
needs_pandas = pytest.mark.skipif(not HAVE_PANDAS, reason="pandas is not installed")

# AddressSanitizer holds freed memory back on purpose, so the process size says nothing there.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def rss_bytes():
    """The process's resident size now."""
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class LeakCheck:
    """Runs a cycle of calls many times and checks that it leaves the reference counts of the
    given probe objects, the interpreter's total reference count (debug builds) and the process
    size where they were after a warm-up."""

    def __call__(self, cycle, probes=(), warmup=300, rounds=5000, rss_slack=4 * 2**20):
        for _ in range(warmup):
            cycle()
        gc.collect()
        counts = [sys.getrefcount(p) for p in probes]
        total = getattr(sys, "gettotalrefcount", lambda: 0)()
        rss = rss_bytes()
        for _ in range(rounds):
            cycle()
        gc.collect()
        assert [sys.getrefcount(p) for p in probes] == counts
        if hasattr(sys, "gettotalrefcount"):
            # A few references come and go with the interpreter's own caches.
            assert sys.gettotalrefcount() - total < rounds // 10
        if not UNDER_ASAN:
            assert rss_bytes() - rss < rss_slack


@pytest.fixture
def leak_check():
    return LeakCheck()
