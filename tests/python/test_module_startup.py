"""Importing tandrel: the proxy types in orvane, the array package's capsule, and every start-up failure.

Each failure runs in a fresh interpreter, with fake packages written to a directory placed first on
sys.path (or a package blocked through sys.modules).
"""
import ast
import os
import subprocess
import sys
import textwrap

import pytest

PREFIX = "Unable to initialize tandrel. Details: "

# A stand-in array package whose capsule carries the right name but an empty table.
FAKE_CAPSULE = textwrap.dedent("""
    import ctypes
    _new = ctypes.pythonapi.PyCapsule_New
    _new.restype = ctypes.py_object
    _new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    _name = b"orvanemultidimarrayforpython._capi"
    _table = (ctypes.c_void_p * 5)()
    _capi = _new(ctypes.addressof(_table), _name, None)
""")

# The stand-in array packages lack the types the real orvane re-exports.
PLAIN_ORVANE = '"""orvane without array types."""\n'


def run_python(script, fake_modules=None, tmp_path=None):
    """Runs script in a new interpreter; fake_modules maps file names to sources placed first on
    sys.path. Gives the completed process."""
    code = textwrap.dedent(script)
    if fake_modules:
        for name, source in fake_modules.items():
            path = tmp_path / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(textwrap.dedent(source))
        code = "import sys\nsys.path.insert(0, %r)\n" % str(tmp_path) + code
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(os.environ), timeout=60)


def expect_import_failure(details, **kwargs):
    process = run_python("""
        try:
            import tandrel
        except ValueError as error:
            print(repr(str(error)))
        else:
            print("imported")
    """, **kwargs)
    assert process.returncode == 0, process.stderr
    assert process.stdout.strip() == repr(PREFIX + details)
    return process


def test_import_prepares_the_proxy_types():
    import orvane
    import tandrel  # noqa: F401

    assert orvane.object.__name__ == "object" and orvane.object.__module__ == "orvane"
    assert orvane.dictionary.__module__ == "orvane"
    assert not hasattr(orvane, "dictionary_iter")
    with pytest.raises(TypeError):
        class Sub(orvane.object):
            pass


def test_missing_orvane_prints_the_import_error():
    process = run_python("""
        import sys
        sys.modules["orvane"] = None
        try:
            import tandrel
        except ValueError as error:
            print(repr(str(error)))
    """)
    assert process.stdout.strip() == repr(PREFIX + "Failed to initialize 'orvane' module.")
    assert "ModuleNotFoundError" in process.stderr


def test_orvane_raising_system_exit_does_not_end_the_process(tmp_path):
    process = run_python("""
        try:
            import tandrel
        except ValueError as error:
            print(repr(str(error)))
        print("still running")
    """, fake_modules={"orvane/__init__.py": "raise SystemExit(7)\n"}, tmp_path=tmp_path)
    assert process.returncode == 0, process.stderr
    assert process.stdout.splitlines() == [repr(PREFIX + "Failed to initialize 'orvane' module."),
                                           "still running"]
    assert "SystemExit" in process.stderr


def test_orvane_raising_an_error_is_reported(tmp_path):
    process = expect_import_failure(
        "Failed to initialize 'orvane' module.",
        fake_modules={"orvane/__init__.py": "raise RuntimeError('broken orvane')\n"}, tmp_path=tmp_path)
    assert "RuntimeError: broken orvane" in process.stderr


def test_missing_array_package_lists_sys_path():
    process = run_python("""
        import sys
        sys.modules["orvanemultidimarrayforpython"] = None
        sys.path[:0] = ["", "/no/such/dir", 42, "\\u00e9t\\u00e9"]
        try:
            import tandrel
        except ValueError as error:
            text = str(error)
        lines = "".join(entry + "\\n" for entry in sys.path if isinstance(entry, str) and entry)
        expected = ("Unable to initialize tandrel. Details: "
                    "Unable to import orvanemultidimarrayforpython; sys.path: \\n" + lines)
        print(text == expected)
        print(repr(text))
    """)
    assert process.returncode == 0, process.stderr
    first, shown = process.stdout.splitlines()[:2]
    assert first == "True", shown
    listed = ast.literal_eval(shown).split("\n")[1:]
    assert "/no/such/dir" in listed and "" not in listed[:-1] and "42" not in listed


def test_missing_capsule(tmp_path):
    expect_import_failure("Unable to import capsule",
                          fake_modules={"orvanemultidimarrayforpython.py": "double = float\n",
                                        "orvane/__init__.py": PLAIN_ORVANE},
                          tmp_path=tmp_path)


def test_missing_double(tmp_path):
    expect_import_failure("unable to retrieve type object 'double'",
                          fake_modules={"orvanemultidimarrayforpython.py": FAKE_CAPSULE,
                                        "orvane/__init__.py": PLAIN_ORVANE},
                          tmp_path=tmp_path)


def test_failed_import_is_retried_with_the_same_types(tmp_path):
    process = run_python("""
        import importlib, sys
        try:
            import tandrel
        except ValueError as error:
            print(repr(str(error)))
        import orvane
        first_object, first_dictionary = orvane.object, orvane.dictionary
        sys.path.remove(%r)
        sys.modules.pop("orvanemultidimarrayforpython", None)
        importlib.invalidate_caches()
        import tandrel
        print(orvane.object is first_object, orvane.dictionary is first_dictionary)
        print(tandrel.py_to_serialized_str.__name__)
    """ % str(tmp_path), fake_modules={
        "orvanemultidimarrayforpython.py": "raise ImportError('not installed yet')\n"},
        tmp_path=tmp_path)
    assert process.returncode == 0, process.stderr
    lines = process.stdout.splitlines()
    assert lines[0].startswith(repr(PREFIX + "Unable to import orvanemultidimarrayforpython")[:-1])
    assert lines[1:] == ["True True", "py_to_serialized_str"]
