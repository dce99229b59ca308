"""The build's own files: extensions named for the ABI they were built for, shared libraries found
through relative run paths, and in the abi3 build calls into the stable ABI only."""
import pathlib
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


def undefined_python_symbols(path):
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    listing = subprocess.run([nm, "-D", "--undefined-only", path], capture_output=True, text=True, check=True).stdout
    return sorted({line.split()[-1] for line in listing.splitlines()
                   if line.split() and line.split()[-1].lstrip("_").startswith("Py")})


@pytest.mark.skipif(not ABI3, reason="only the abi3 build is bound to the stable ABI")
def test_abi3_module_calls_exactly_the_listed_interpreter_functions(tmp_path):
    """The list of the interpreter's functions and objects the module uses is kept beside the tests,
    and every entry must be declared by the headers for a stable-ABI target of 3.11: a new call
    outside the stable ABI fails here even where abi3audit is not installed."""
    listed = (pathlib.Path(__file__).with_name("stable_abi_calls.txt")).read_text().split()
    assert undefined_python_symbols(tandrel.__file__) == sorted(listed)
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler to read the headers with")
    source = tmp_path / "stable.c"
    source.write_text("#define Py_LIMITED_API 0x030B0000\n#include <Python.h>\n"
                      "const void* used[] = {\n" + "".join("    (const void*)&%s,\n" % name for name in listed) + "};\n")
    compiled = subprocess.run([compiler, "-fsyntax-only", "-Werror=implicit-function-declaration",
                               "-I", sysconfig.get_paths()["include"], str(source)], capture_output=True, text=True)
    assert compiled.returncode == 0, compiled.stderr
