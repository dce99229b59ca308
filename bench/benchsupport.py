"""What the Python benchmarks share: the build tree's test helpers on the path, timing, and the
engine's answer to a parameters message."""
import os
import sys
import timeit

_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(_root, "tests", "python"))
os.environ.setdefault("TANDREL_BUILD_DIR", os.path.join(_root, "build"))

import wirefixture  # noqa: E402


def best(stmt, number=1, repeat=5):
    """The best time of one run of stmt, in seconds."""
    return min(timeit.repeat(stmt, number=number, repeat=repeat)) / number


def echoed(params):
    """The result an engine gives when it sends the parameter arrays straight back as outputs."""
    return wirefixture.result(wirefixture.decode_params(params)[1])
