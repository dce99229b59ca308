"""The leak suite: one cycle per fixture (each seed result decoded, its values used and echoed back
through py_to_serialized_str) and per hostile value (its conversion, whatever it ends in), repeated,
with what each repetition leaves behind measured.

The measures: the reference counts of probe objects (the bytes decoded, the hostile value's class),
the interpreter's own count (its total of references under a debug interpreter, its allocated
memory blocks otherwise) and the process's resident size; each as its slope per round, fitted over
checkpoints after a warm-up. Run as a script it measures every cycle and prints the figures:

    python3 leaksuite.py [rounds] [name-pattern ...]

A debug interpreter (which has sys.gettotalrefcount) runs the suite without numpy and pandas, whose
release builds do not keep its total; they are hidden before the module is imported.
"""
import array
import fnmatch
import gc
import os
import sys
import time
import warnings
from dataclasses import dataclass

DEBUG_INTERPRETER = hasattr(sys, "gettotalrefcount")
if DEBUG_INTERPRETER and __name__ == "__main__":
    sys.modules["numpy"] = None
    sys.modules["pandas"] = None

import hostilevalues  # noqa: E402
import resultcheck  # noqa: E402
import seedcorpus  # noqa: E402
import tandrel  # noqa: E402

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def interpreter_count():
    """References (debug interpreter) or allocated memory blocks: what a leaked object adds to."""
    return sys.gettotalrefcount() if DEBUG_INTERPRETER else sys.getallocatedblocks()


def _seed_cycle(data):
    def cycle():
        resultcheck.check(data)
    return cycle, (data,)


def _hostile_cycle(make):
    def cycle():
        value = make()
        try:
            tandrel.py_to_serialized_str((value,))
        except Exception:  # noqa: BLE001 - failing is what many of these do
            pass
        hostilevalues.untie(value)
    value = make()
    probes = (type(value),) if type(value).__flags__ & (1 << 9) else ()  # heap types count their instances
    return cycle, probes


def cycles():
    """(name, cycle, probes) of every fixture and every hostile value."""
    out = []
    for name, data in seedcorpus.results():
        out.append(("seed-" + name,) + _seed_cycle(data))
    for name, make, _ in hostilevalues.CASES:
        out.append(("hostile-" + name,) + _hostile_cycle(make))
    return out


@dataclass
class Figures:
    rounds: int
    probe_growth: list        # each probe's reference count after the rounds, less before
    count_slope: float        # references or blocks per round
    rss_slope: float          # bytes per round (0 under AddressSanitizer, which holds freed memory)

    def flat(self, count_per_round, rss_per_round):
        """Whether nothing grows: no probe gains a reference, and the interpreter's count and the
        process size grow by less than the given slopes (caches that settle, the size's pages)."""
        return (all(g == 0 for g in self.probe_growth)
                and self.count_slope < count_per_round and self.rss_slope < rss_per_round)


def _slope(points):
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


def affordable_rounds(cycle, rounds, seconds):
    """rounds, or as many as fit in the given seconds (at least 20) for a slow cycle; the five timed
    rounds serve as part of the warm-up."""
    started = time.perf_counter()
    for _ in range(5):
        cycle()
    each = (time.perf_counter() - started) / 5
    return max(20, min(rounds, int(seconds / each) if each > 0 else rounds))


def measure(cycle, probes=(), rounds=300, warmup=100, checkpoints=6):
    # A warning a cycle gives would be kept by whoever records them (pytest keeps each one).
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return _measure(cycle, probes, rounds, warmup, checkpoints)


def _measure(cycle, probes, rounds, warmup, checkpoints):
    for _ in range(warmup):
        cycle()
    # The figures go into storage made beforehand, so that keeping them makes no objects.
    steps = array.array("q", [0] * checkpoints)
    counts = array.array("q", [0] * checkpoints)
    sizes = array.array("q", [0] * checkpoints)
    gc.collect()
    before = [sys.getrefcount(p) for p in probes]
    step = max(1, rounds // (checkpoints - 1))
    done = 0
    for k in range(checkpoints):
        if k:
            for _ in range(min(step, rounds - done)):
                cycle()
            done += min(step, rounds - done)
        gc.collect()
        steps[k], counts[k], sizes[k] = done, interpreter_count(), 0 if UNDER_ASAN else rss_bytes()
    after = [sys.getrefcount(p) for p in probes]
    return Figures(done, [a - b for a, b in zip(after, before)],
                   _slope(list(zip(steps, counts))), _slope(list(zip(steps, sizes))))


def flat_over_a_long_run(figures):
    """What a cycle may add and still be flat: a debug interpreter's reference total is exact; a
    release interpreter's count of memory blocks moves with its free lists and the caches of numpy
    and pandas as they settle (by up to a hundred blocks in all), far less than the block per round
    anything left behind adds. The process may grow by 2 MB in all (its heap's arenas)."""
    per_round = 0.001 if DEBUG_INTERPRETER else max(0.01, 100 / figures.rounds)
    return figures.flat(count_per_round=per_round, rss_per_round=max(1.0, 2 * 2**20 / figures.rounds))


def main(argv):
    rounds = int(argv[0]) if argv else 100_000
    patterns = argv[1:] or ["*"]
    seconds = float(os.environ.get("TANDREL_LEAK_SECONDS") or 120)  # the most one cycle may take
    selected = [c for c in cycles() if any(fnmatch.fnmatch(c[0], p) for p in patterns)]
    print("leak suite: %d cycles x %d rounds (at most %g s each), %s, %s" % (
        len(selected), rounds, seconds, "total references (debug interpreter)" if DEBUG_INTERPRETER else "allocated blocks",
        "numpy and pandas hidden" if DEBUG_INTERPRETER else "with the optional libraries present"), flush=True)
    worst_count = worst_rss = 0.0
    leaking = []
    total = 0
    for name, cycle, probes in selected:
        affordable = affordable_rounds(cycle, rounds, seconds / 2)  # as many rounds again warm up
        figures = measure(cycle, probes, rounds=affordable, warmup=min(1000, affordable), checkpoints=11)
        total += figures.rounds
        worst_count = max(worst_count, figures.count_slope)
        worst_rss = max(worst_rss, figures.rss_slope)
        if not flat_over_a_long_run(figures):
            leaking.append(name)
        print("%-60s %7d rounds  count %+.6f/round  rss %+.3f B/round  probes %s" % (
            name, figures.rounds, figures.count_slope, figures.rss_slope, figures.probe_growth), flush=True)
    print("worst slopes: count %+.6f per round, rss %+.3f bytes per round over %d measured rounds; leaking: %s" % (
        worst_count, worst_rss, total, ", ".join(leaking) or "none"))
    return 1 if leaking else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
