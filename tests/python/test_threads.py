"""Threads: eight threads making the first calls of a fresh process at once (the import, the
converter tables, the cache of the optional libraries, the proxy types), and threads changing shared
containers, dictionaries and proxies while others convert them. Each scenario runs in a process of
its own with a tiny switch interval, so that the threads interleave at every chance the module gives
them (a sanitizer build's runtimes come along in the environment)."""
import os
import subprocess
import sys
import textwrap

import pytest

from conftest import UNDER_ASAN

ROUNDS = 3 if UNDER_ASAN else 10

COMMON = """
import os, sys, threading, time, random
sys.setswitchinterval(1e-6)
import seedcorpus
SEEDS = [data for _, data in seedcorpus.results()]
ERRORS = (ValueError, TypeError, OverflowError, KeyError, IndexError, RuntimeError, BufferError)

def run_threads(count, target):
    start = threading.Barrier(count)
    failures = []
    def body(k):
        start.wait()
        try:
            target(k)
        except BaseException as e:
            failures.append("thread %d: %s: %s" % (k, type(e).__name__, e))
    threads = [threading.Thread(target=body, args=(k,)) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures
"""

# The first calls race: the threads import the module themselves and convert values of every kind
# both ways; each thread's outcomes must equal what one thread alone makes of the same calls after.
FIRST_CALLS = COMMON + """
import datetime as dt
def values():
    import orvane, collections
    out = [1.5, 2**40, True, 1 + 2j, "text", b"bytes", [1.0, "a", [2]], (3,), {"f": 1.0}, {4.5},
           dt.datetime(2024, 1, 2, 3, 4, 5), dt.timedelta(seconds=3), orvane.dictionary(a=1.0, b=2.0),
           collections.ChainMap({"k": "v"}), None, object()]
    try:
        import numpy as np
        out += [np.arange(6.0).reshape(2, 3), np.array(["2024-01-01"], dtype="M8[D]"),
                np.array([5], dtype="m8[s]"), np.float32(2.5)]
    except ImportError:
        pass
    return out

def outcome(call, *args):
    try:
        value = call(*args)
    except ERRORS as e:
        return ("raised", type(e).__name__, str(e))
    return value

def encoded(value):
    import tandrel
    return outcome(tandrel.py_to_serialized_str, (value,))

def echo(data):
    import tandrel
    result = outcome(tandrel.serialized_str_to_py, data)
    if type(result) is not list:
        return result if type(result) is tuple else type(result).__name__
    return [type(v).__name__ for v in result], outcome(tandrel.py_to_serialized_str, tuple(result))

def calls():
    return [encoded(v) for v in values()] + [echo(data) for data in SEEDS]

results = [None] * 8
def first(k):
    import tandrel
    results[k] = calls()
run_threads(8, first)
alone = calls()
for k, got in enumerate(results):
    assert got == alone, "thread %d: %r" % (k, [(i, a, b) for i, (a, b) in enumerate(zip(got, alone)) if a != b][:3])
print("ok")
"""

# Shared containers changed by half the threads while the other half convert them; conversions
# stop and wait at their items' hooks, so the changes land in the middle of them.
SHARED = COMMON + """
import tandrel, orvane
import hostilevalues

def hook():
    return hostilevalues.span(lambda: time.sleep(0))

shared_list = [1.0, hook(), "a", [2.0, hook()]]
shared_dict = {"a": 1.0, "b": hook()}
shared_set = {1.0, 2.0}
shared_dictionary = orvane.dictionary(a=1.0, b=hook())
shared_tuple = (shared_list, hook(), shared_dict)
results = list(SEEDS)

def decoded_proxies():
    out = []
    for data in SEEDS:
        try:
            values = tandrel.serialized_str_to_py(data)
        except ERRORS:
            continue
        if type(values) is list:
            out += [v for v in values if type(v) in (orvane.object, orvane.dictionary)]
    return out

proxies = decoded_proxies()
stop = threading.Event()

def change(k):
    r = random.Random(k)
    items = [1.5, "x", hook(), [hook()], {"n": hook()}, b"y", None]
    for i in range(ROUNDS_PER_THREAD):
        pick = r.randrange(10)
        try:
            if pick == 0:
                shared_list.append(r.choice(items))
            elif pick == 1 and shared_list:
                shared_list.pop(r.randrange(len(shared_list)))
            elif pick == 2:
                shared_list[:] = [r.choice(items) for _ in range(r.randrange(5))]
            elif pick == 3:
                shared_dict[r.choice("abcde")] = r.choice(items)
            elif pick == 4:
                shared_dict.pop(r.choice("abcde"), None)
            elif pick == 5:
                shared_set.symmetric_difference_update({r.random(), 1.0})
            elif pick == 6:
                shared_dictionary[r.choice("abc")] = r.choice(items)
            elif pick == 7:
                if r.random() < 0.3:
                    shared_dictionary.clear()
                else:
                    del shared_dictionary[r.choice("abc")]
            elif pick == 8:
                results[r.randrange(len(results))] = r.choice(SEEDS)
            else:
                shared_list[r.randrange(len(shared_list))] = r.choice(items)
        except (IndexError, KeyError, ValueError):
            pass

def convert(k):
    r = random.Random(100 + k)
    for i in range(ROUNDS_PER_THREAD):
        pick = r.randrange(6)
        try:
            if pick == 0:
                tandrel.py_to_serialized_str((shared_list, shared_dict))
            elif pick == 1:
                tandrel.py_to_serialized_str(shared_tuple)
            elif pick == 2:
                tandrel.py_to_serialized_str((shared_set, shared_dictionary))
            elif pick == 3:
                tandrel.serialized_str_to_py(bytearray(r.choice(results)))
            elif pick == 4 and proxies:
                p = r.choice(proxies)
                if type(p) is orvane.dictionary:
                    list(p.items()), len(p), [k for k in p]
                elif len(p):
                    p[0], p.size, repr(p)
            else:
                for key in shared_dictionary:
                    shared_dictionary[key]
        except ERRORS:
            pass

def both(k):
    (change if k % 2 else convert)(k)

run_threads(8, both)
print("ok")
"""


def run_scenario(script, rounds_per_thread=0):
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([here, env.get("PYTHONPATH", "")])
    code = "ROUNDS_PER_THREAD = %d\n" % rounds_per_thread + textwrap.dedent(script)
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0 and done.stdout.strip().endswith("ok"), \
        "status %d\n%s\n%s" % (done.returncode, done.stdout[-3000:], done.stderr[-6000:])


@pytest.mark.parametrize("attempt", range(ROUNDS))
def test_eight_threads_make_the_first_calls_of_a_fresh_process_at_once(attempt):
    run_scenario(FIRST_CALLS)


def test_threads_change_shared_values_while_others_convert_them():
    run_scenario(SHARED, rounds_per_thread=300 if UNDER_ASAN else 2000)
