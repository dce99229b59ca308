#!/usr/bin/env bash
# Installs what the project needs (Debian packages), then configures and builds the tree.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
# TANDREL_BUILD_TARGETS="<target> ..." builds only those targets of the tree.
# The extra arguments choose the interpreter and the ABI of a build, e.g.
#   -DPython3_EXECUTABLE=/path/to/venv/bin/python -DTANDREL_STABLE_ABI=ON
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true

packages=(cmake g++ ninja-build pkg-config libprotobuf-dev protobuf-compiler python3-dev
          python3-numpy python3-pandas python3-pytest python3-protobuf python3-hypothesis
          python3-venv libboost-dev libgtest-dev libgmock-dev tzdata
          clang libclang-rt-dev python3-dbg)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" </dev/null
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DPython3_EXECUTABLE=/usr/bin/python3 "$@"
fi
targets=()
if [ -n "${TANDREL_BUILD_TARGETS:-}" ]; then
  read -ra targets <<< "$TANDREL_BUILD_TARGETS"
  targets=(--target "${targets[@]}")
fi
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
