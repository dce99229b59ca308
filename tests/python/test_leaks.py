"""A short run of the leak suite (leaksuite.py): every fixture decoded, used and echoed, and every
hostile value's conversion, TANDREL_LEAK_ROUNDS times (300 by default; scripts/soak.sh runs 100,000),
leaving the probes' reference counts, the interpreter's count and the process size where they were."""
import os

import pytest

import leaksuite

ROUNDS = int(os.environ.get("TANDREL_LEAK_ROUNDS") or 300)
CYCLES = leaksuite.cycles()


@pytest.mark.parametrize("cycle, probes", [c[1:] for c in CYCLES], ids=[c[0] for c in CYCLES])
def test_a_repeated_cycle_leaves_nothing_behind(cycle, probes):
    figures = leaksuite.measure(cycle, probes, rounds=ROUNDS, warmup=100)
    # Under a tenth of an object per round, and 2 MB of pages in all.
    assert figures.flat(count_per_round=0.1, rss_per_round=2 * 2**20 / ROUNDS), figures
