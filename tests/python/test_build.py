"""The build's own files: extensions named for the ABI they were built for, shared libraries found
through relative run paths, and in the abi3 build calls into the stable ABI only."""
import shutil
import subprocess
import sys
import sysconfig

import pytest

import orvanemultidimarrayforpython
import oxpy_probes
import tandrel

EXTENSIONS = [tandrel, orvanemultidimarrayforpython, oxpy_probes]
ABI3 = tandrel.__file__.endswith(".abi3.so")


def run_paths(path):
    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("readelf is not installed")
    dynamic = subprocess.run([readelf, "-d", path], capture_output=True, text=True, check=True).stdout
    entries = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "PATH)" in line]
    return [p for entry in entries for p in entry.split(":") if p]


def test_extensions_are_named_for_one_abi():
    suffix = ".abi3.so" if ABI3 else sysconfig.get_config_var("EXT_SUFFIX")
    assert [m.__file__ for m in EXTENSIONS if not m.__file__.endswith(suffix)] == []


@pytest.mark.parametrize("module", EXTENSIONS, ids=lambda m: m.__name__)
def test_extensions_find_the_libraries_relative_to_themselves(module):
    paths = run_paths(module.__file__)
    assert paths and all(p.startswith("$ORIGIN") for p in paths), paths


@pytest.mark.skipif(not ABI3, reason="only the abi3 build is bound to the stable ABI")
def test_abi3_extensions_call_the_stable_abi_of_3_11_only():
    pytest.importorskip("abi3audit", reason="abi3audit is not installed")
    audit = subprocess.run([sys.executable, "-m", "abi3audit", "--verbose", "--assume-minimum-abi3", "3.11",
                            *[m.__file__ for m in EXTENSIONS]], capture_output=True, text=True)
    assert audit.returncode == 0, audit.stdout + audit.stderr
