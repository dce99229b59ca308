"""Checks an installed tandrel the way a user has it: run from outside the checkout, with nothing of a
build tree on the path. Usage: python check_installed.py <checkout>"""
import importlib.util
import os
import subprocess
import sys
import sysconfig
from importlib import metadata

PROBES = ("_body_use_count", "_body_add_ref", "_body_release", "_new_body")


def inside(path, directory):
    path, directory = os.path.realpath(path), os.path.realpath(directory)
    return os.path.commonpath([path, directory]) == directory


def run_paths(library):
    dynamic = subprocess.run(["readelf", "-d", library], capture_output=True, text=True, check=True).stdout
    paths = []
    for line in dynamic.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            paths += line.split("[", 1)[1].rstrip("]").split(":")
    return [p for p in paths if p]


def check_files_stay_in_the_environment():
    files = metadata.distribution("tandrel").files
    assert files, "the distribution lists no files"
    outside = [str(f) for f in files if not inside(f.locate(), sys.prefix)]
    assert not outside, outside


def check_modules_load_from_site_packages(checkout):
    import orvane
    import orvanemultidimarrayforpython as arrays
    import tandrel

    site = sysconfig.get_paths()["platlib"]
    for module in (tandrel, arrays, orvane):
        assert inside(module.__file__, site) and not inside(module.__file__, checkout), module.__file__
    assert orvane.double is arrays.double
    return tandrel, arrays


def check_no_test_probes(arrays):
    assert not [name for name in PROBES if hasattr(arrays, name)]
    for test_only in ("oxpy_probes", "orvane_wire", "wirefixture"):
        assert importlib.util.find_spec(test_only) is None, test_only


def check_relative_run_paths(tandrel, arrays):
    libs = os.path.join(os.path.dirname(tandrel.__file__), "tandrel.libs")
    libraries = [tandrel.__file__, arrays.__file__] + [os.path.join(libs, n) for n in sorted(os.listdir(libs))]
    for library in libraries:
        paths = run_paths(library)
        assert paths and all(p.startswith("$ORIGIN") for p in paths), (library, paths)


def check_round_trip(tandrel):
    params = tandrel.py_to_serialized_str((1.5, "text", [1, 2]), nargout=1)
    assert isinstance(params, bytes) and params


def main(checkout):
    assert not any(inside(entry or os.getcwd(), checkout) for entry in sys.path), sys.path
    assert "LD_LIBRARY_PATH" not in os.environ
    check_files_stay_in_the_environment()
    tandrel, arrays = check_modules_load_from_site_packages(checkout)
    check_no_test_probes(arrays)
    check_relative_run_paths(tandrel, arrays)
    check_round_trip(tandrel)
    print("the installed package checks out")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
