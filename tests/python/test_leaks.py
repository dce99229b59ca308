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


def flat(figures):
    """Nothing grows: a debug interpreter's reference total is exact; a release interpreter's count
    of memory blocks moves with its free lists and caches as they settle, by well under the one
    block per round that anything left behind in every round adds, and by up to a hundred blocks
    in all over the few rounds a slow cycle affords. Pages: 2 MB in all."""
    if leaksuite.DEBUG_INTERPRETER:
        per_round = 0.01
    else:
        per_round = max(0.5, 100 / figures.rounds)
    return figures.flat(count_per_round=per_round, rss_per_round=2 * 2**20 / figures.rounds)


@pytest.mark.parametrize("cycle, probes", [c[1:] for c in CYCLES], ids=[c[0] for c in CYCLES])
def test_a_repeated_cycle_leaves_nothing_behind(cycle, probes):
    rounds = leaksuite.affordable_rounds(cycle, ROUNDS, SECONDS_PER_CYCLE)
    figures = leaksuite.measure(cycle, probes, rounds=rounds, warmup=min(100, rounds))
    if not flat(figures):
        # Caches still settling (those of a class made anew for each value settle slowly) settle
        # over more rounds; a leak keeps its slope.
        more = leaksuite.affordable_rounds(cycle, 30 * ROUNDS, 5 * SECONDS_PER_CYCLE)
        figures = leaksuite.measure(cycle, probes, rounds=more, warmup=more)
    assert flat(figures), figures
