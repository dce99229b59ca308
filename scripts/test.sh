#!/usr/bin/env bash
# Runs the whole suite (C++ and Python, through ctest) in every row of the version matrix, then the
# default build again under AddressSanitizer and UndefinedBehaviorSanitizer, then checks that the
# wheel of `pip wheel .` installs into a fresh environment and runs there.
#
#   row (interpreter/build)        build tree    numpy / pandas
#   debian-3.x/default             build/        Debian's (/usr/bin/python3)
#   pyenv-3.10/cpython-310         build-py310/  2.2.x / 2.2.x
#   pyenv-3.12/abi3, pyenv-3.13/abi3  build-abi3/  newest 2.x / newest 3.x
#   pyenv-3.11/abi3                build-abi3/   none: the numpy-free and pandas-free paths
#
# Then the sanitizer pass (build-asan/), the libFuzzer targets for a fixed number of inputs
# (build-fuzz/, clang), a short leak run under Debian's debug interpreter (build-dbg/, whose exact
# reference total shows any leaked reference) and the wheel. scripts/soak.sh is the long run.
#
# The abi3 tree is built once, with the 3.12 headers, and the same files are tested under each of its
# interpreters. The virtual environments (build-venvs/) are made with pyenv's interpreters and the
# package registry. Each row ends in one line "matrix <interpreter>/<build>: passed", "...: failed"
# or "...: skipped (<why>)"; the lines are repeated at the end. Exits non-zero if any row failed.
#
# TANDREL_SKIP_SANITIZE=1 skips the sanitizer pass. TANDREL_MATRIX="<pattern> ..." runs only the
# rows ("<interpreter>/<build>") and steps ("sanitize ...", "install ...") that match one of the
# patterns, e.g. TANDREL_MATRIX="debian-* pyenv-3.10/* install*".
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
venvs="$root/build-venvs"
results=()
status=0

# Protobuf's Python runtime of the same release as the system's protoc, for the wire fixture.
wire_protobuf() {
  local version
  version="$(protoc --version 2>/dev/null | awk '{print $2}')"
  case "$version" in
    3.*) echo "protobuf==4.${version#3.}" ;;  # 3.21.12 is Python's 4.21.12
    *) echo "protobuf" ;;
  esac
}

report() {  # <label> <outcome>
  results+=("$1: $2")
  echo "$1: $2"
  if [[ "$2" == failed* ]]; then status=1; fi
}

selected() {  # <label>
  local patterns pattern
  [ -z "${TANDREL_MATRIX:-}" ] && return 0
  read -ra patterns <<< "$TANDREL_MATRIX"
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053
    [[ "${1#matrix }" == $pattern ]] && return 0
  done
  report "$1" "skipped (not selected by TANDREL_MATRIX)"
  return 1
}

pyenv_python() {  # <minor, e.g. 3.10>: pyenv's newest interpreter of that version, or nothing
  local base version
  base="$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")"
  version="$(ls -d "$base/versions/$1".* 2>/dev/null | grep -E "/$1\.[0-9]+$" | sort -V | tail -n 1)"
  if [ -n "$version" ] && [ -x "$version/bin/python$1" ]; then echo "$version/bin/python$1"; fi
}

# make_venv <dir> <python> <requirement>...: a virtual environment holding these packages, made anew
# only when the interpreter or the requirements change. Status 2 when the registry cannot be reached.
registry=unknown
make_venv() {
  local dir="$1" python="$2" wanted
  shift 2
  wanted="$("$python" -VV 2>&1 | head -n 1) | $*"
  if [ -x "$dir/bin/python" ] && [ "$(cat "$dir/.requirements" 2>/dev/null)" == "$wanted" ]; then
    return 0
  fi
  rm -rf "$dir"
  "$python" -m venv "$dir" || return 1
  if [ "$registry" = unknown ]; then
    local probe
    probe="$(mktemp -d)"
    if timeout 300 "$dir/bin/python" -m pip download --disable-pip-version-check --no-deps -q \
        -d "$probe" pytest >/dev/null 2>&1; then
      registry=reachable
    else
      registry=unreachable
    fi
    rm -rf "$probe"
  fi
  [ "$registry" = reachable ] || return 2
  if [ $# -gt 0 ] && ! "$dir/bin/python" -m pip install --disable-pip-version-check "$@" \
      >"$dir/pip.log" 2>&1; then
    tail -n 30 "$dir/pip.log"
    return 1
  fi
  echo "$wanted" >"$dir/.requirements"
}

# prepare_row <label> <venv name> <minor> <requirement>...: the row's environment, or its line.
prepare_row() {
  local label="$1" name="$2" minor="$3" python
  shift 3
  selected "$label" || return 1
  python="$(pyenv_python "$minor")"
  if [ -z "$python" ]; then
    report "$label" "skipped (no pyenv interpreter $minor on this machine)"
    return 1
  fi
  echo "== $label: environment with $python"
  make_venv "$venvs/$name" "$python" "$@"
  case $? in
    0) return 0 ;;
    2) report "$label" "skipped (the package registry cannot be reached)" ;;
    *) report "$label" "failed" ;;
  esac
  return 1
}

run_suite() {  # <label> <build dir> [interpreter for the Python tests]
  echo "== $1: tests"
  if TANDREL_TEST_PYTHON="${3:-}" ctest --test-dir "$2" --output-on-failure -j "$jobs"; then
    report "$1" passed
  else
    report "$1" failed
  fi
}

build_tree() {  # <build dir> <cmake arguments>...
  echo "== build $1"
  bash "$root/scripts/setup.sh" "$@"
}

common=(pytest hypothesis "$(wire_protobuf)")

# ---- Debian's interpreter, default build (also installs the Debian packages every row needs) ----
debian="debian-unknown"
if build_tree "$root/build"; then
  debian="debian-$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
  if selected "matrix $debian/default"; then
    run_suite "matrix $debian/default" "$root/build"
  fi
else
  report "matrix $debian/default" failed
fi

# ---- pyenv 3.10, the reference build named for cpython-310 ----
label="matrix pyenv-3.10/cpython-310"
if prepare_row "$label" py310 3.10 "numpy==2.2.*" "pandas==2.2.*" "${common[@]}"; then
  if build_tree "$root/build-py310" "-DPython3_EXECUTABLE=$venvs/py310/bin/python"; then
    run_suite "$label" "$root/build-py310"
  else
    report "$label" failed
  fi
fi

# ---- the stable-ABI build: built once with the 3.12 headers, tested under 3.12, 3.13 and 3.11 ----
abi3=unbuilt
abi3_builder="$(pyenv_python 3.12)"
[ -n "$abi3_builder" ] || abi3_builder="$(pyenv_python 3.13)"
for row in "3.12:newest" "3.13:newest" "3.11:none"; do
  minor="${row%%:*}"
  label="matrix pyenv-$minor/abi3"
  requirements=("${common[@]}")
  if [ "${row#*:}" = newest ]; then requirements+=("numpy>=2,<3" "pandas>=3,<4" abi3audit); fi
  prepare_row "$label" "py${minor/./}" "$minor" "${requirements[@]}" || continue
  if [ -z "$abi3_builder" ]; then
    report "$label" "skipped (no pyenv interpreter 3.12 or later to build the abi3 tree with)"
    continue
  fi
  if [ "$abi3" = unbuilt ]; then
    if build_tree "$root/build-abi3" "-DPython3_EXECUTABLE=$abi3_builder" -DTANDREL_STABLE_ABI=ON; then
      abi3=built
    else
      abi3=broken
      echo "the abi3 tree does not build: its rows fail"
    fi
  fi
  if [ "$abi3" = built ]; then
    run_suite "$label" "$root/build-abi3" "$venvs/py${minor/./}/bin/python"
  else
    report "$label" failed
  fi
done

# ---- the default build once more, under the sanitizers ----
label="sanitize $debian/default"
if [ "${TANDREL_SKIP_SANITIZE:-0}" = 1 ]; then
  report "$label" "skipped (TANDREL_SKIP_SANITIZE=1)"
elif selected "$label"; then
  if build_tree "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTANDREL_SANITIZE=ON; then
    echo "== $label: tests"
    if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"; then
      report "$label" passed
    else
      report "$label" failed
    fi
  else
    report "$label" failed
  fi
fi

# ---- the fuzz targets (clang, libFuzzer, both sanitizers), each for a fixed number of inputs ----
label="fuzz $debian/libfuzzer"
if selected "$label"; then
  if build_tree "$root/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTANDREL_FUZZ=ON \
      -DTANDREL_BUILD_TESTS=OFF -DTANDREL_BUILD_BENCHMARKS=OFF; then
    echo "== $label: runs"
    if ctest --test-dir "$root/build-fuzz" --output-on-failure; then
      report "$label" passed
    else
      report "$label" failed
    fi
  else
    report "$label" failed
  fi
fi

# ---- a short leak run under Debian's debug interpreter, whose reference total is exact ----
label="leaks $debian-dbg/default"
if selected "$label"; then
  if TANDREL_BUILD_TARGETS="tandrel orvanemultidimarrayforpython orvane_package orvane_wire" \
      build_tree "$root/build-dbg" -DPython3_EXECUTABLE=/usr/bin/python3-dbg -DTANDREL_BUILD_BENCHMARKS=OFF; then
    echo "== $label: leak suite"
    if (cd "$root/tests/python" &&
        PYTHONPATH="$root/build-dbg/python:$root/tests/python" TANDREL_BUILD_DIR="$root/build-dbg" \
        PYTHONDONTWRITEBYTECODE=1 PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION=python \
        /usr/bin/python3-dbg leaksuite.py "${TANDREL_LEAK_ROUNDS:-200}"); then
      report "$label" passed
    else
      report "$label" failed
    fi
  else
    report "$label" failed
  fi
fi

# ---- the wheel, installed into a fresh environment and used from outside the checkout ----
label="install $debian/wheel"
if selected "$label"; then
  echo "== $label"
  wheel="$(mktemp -d "${TMPDIR:-/tmp}/tandrel-wheel.XXXXXX")"  # outside the checkout, as a user's
  mkdir -p "$wheel/run"
  make_venv "$wheel/tools" /usr/bin/python3
  case $? in
    0)
      cp "$root/tests/install/check_installed.py" "$root/scripts/demo.py" "$wheel/run/"
      if "$wheel/tools/bin/python" -m pip wheel --disable-pip-version-check --no-deps -w "$wheel/dist" "$root" \
          >"$wheel/wheel.log" 2>&1 &&
         make_venv "$wheel/env" /usr/bin/python3 &&
         "$wheel/env/bin/python" -m pip install --disable-pip-version-check --no-index "$wheel"/dist/tandrel-*.whl &&
         (cd "$wheel/run" && env -u PYTHONPATH -u LD_LIBRARY_PATH "$wheel/env/bin/python" check_installed.py "$root" &&
          env -u PYTHONPATH -u LD_LIBRARY_PATH "$wheel/env/bin/python" demo.py); then
        report "$label" passed
        rm -rf "$wheel"
      else
        [ -f "$wheel/wheel.log" ] && tail -n 30 "$wheel/wheel.log"
        echo "kept for a look: $wheel"
        report "$label" failed
      fi
      ;;
    2) report "$label" "skipped (the package registry cannot be reached)"; rm -rf "$wheel" ;;
    *) report "$label" failed ;;
  esac
fi

echo
echo "== matrix"
printf '%s\n' "${results[@]}"
exit "$status"
