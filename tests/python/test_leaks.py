"""A short run of the leak suite (leaksuite.py): every fixture decoded, used and echoed, and every
hostile value's conversion, TANDREL_LEAK_ROUNDS times (300 by default, fewer for a cycle that takes
long; scripts/soak.sh runs 100,000), leaving the probes' reference counts, the interpreter's count
and the process size where they were."""
import os

import pytest

import leaksuite

ROUNDS = int(os.environ.get("TANDREL_LEAK_ROUNDS") or 300)
SECONDS_PER_CYCLE = 1.0
CYCLES = leaksuite.cycles()


@pytest.mark.parametrize("cycle, probes", [c[1:] for c in CYCLES], ids=[c[0] for c in CYCLES])
def test_a_repeated_cycle_leaves_nothing_behind(cycle, probes):
    # A debug interpreter's reference total is exact; a release interpreter's count of memory blocks
    # moves with its free lists and caches as they settle, by well under the one block per round
    # that anything left behind in every round adds. Pages: 2 MB in all.
    per_round = 0.01 if leaksuite.DEBUG_INTERPRETER else 0.5
    rounds = leaksuite.affordable_rounds(cycle, ROUNDS, SECONDS_PER_CYCLE)
    figures = leaksuite.measure(cycle, probes, rounds=rounds, warmup=min(100, rounds))
    for more in (10, 100):
        if figures.flat(count_per_round=per_round, rss_per_round=2 * 2**20 / figures.rounds):
            break
        # Caches still settling (those of a class made anew for each value settle slowly) settle
        # over more rounds; a leak keeps its slope.
        figures = leaksuite.measure(cycle, probes, rounds=more * rounds, warmup=0)
    assert figures.flat(count_per_round=per_round, rss_per_round=2 * 2**20 / figures.rounds), figures
