#!/usr/bin/env bash
# The long run of the hostile-input and leak checks that scripts/test.sh runs briefly:
#
#   fuzz       both libFuzzer targets, TANDREL_FUZZ_INPUTS inputs each (default 1,000,000), build-fuzz/
#   mutations  the Python loop of mutated results through serialized_str_to_py in the sanitizer
#              build, TANDREL_MUTATIONS inputs (default 1,000,000), build-asan/
#   leaks      the leak suite under Debian's interpreter with numpy and pandas, TANDREL_LEAK_ROUNDS
#              rounds of every cycle (default 100,000), build/, two processes side by side
#   leaks-dbg  the leak suite under Debian's debug interpreter (exact reference total, without numpy
#              and pandas), TANDREL_DBG_LEAK_ROUNDS rounds (default 10,000), build-dbg/
#
# Usage: scripts/soak.sh [step ...]   (all four by default). Builds the trees it needs the way
# scripts/test.sh does. Each step's output goes to build-soak/<step>.log and its summary lines to the
# terminal; exits non-zero if any step found a crash, a sanitizer report or a leak. The fuzz
# targets leave a failing input in build-fuzz/fuzz/artifacts, the mutation loop in
# build-asan/fuzz/artifacts.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
logs="$root/build-soak"
mkdir -p "$logs"
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(fuzz mutations leaks leaks-dbg)
status=0
summary=()

note() {  # <step> <outcome>
  summary+=("$1: $2")
  echo "soak $1: $2"
  if [[ "$2" == failed* ]]; then status=1; fi
}

leak_suite() {  # <python> <build dir> <rounds> <pattern>...: the suite with the tree's modules
  local python="$1" build="$2" rounds="$3"
  shift 3
  (cd "$root/tests/python" &&
   PYTHONPATH="$build/python:$root/tests/python" TANDREL_BUILD_DIR="$build" PYTHONDONTWRITEBYTECODE=1 \
   PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION=python "$python" leaksuite.py "$rounds" "$@")
}

for step in "${steps[@]}"; do
  log="$logs/$step.log"
  started=$SECONDS
  case "$step" in
    fuzz)
      bash "$root/scripts/setup.sh" "$root/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTANDREL_FUZZ=ON -DTANDREL_BUILD_TESTS=OFF -DTANDREL_BUILD_BENCHMARKS=OFF >"$log" 2>&1 || { note fuzz "failed (build)"; continue; }
      if TANDREL_FUZZ_INPUTS="${TANDREL_FUZZ_INPUTS:-1000000}" \
          ctest --test-dir "$root/build-fuzz" --verbose --timeout 86400 >>"$log" 2>&1; then
        outcome=passed
      else
        outcome=failed
      fi
      grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|Done [0-9]+ runs" "$log" | sed 's/^/  /'
      note fuzz "$outcome in $((SECONDS - started)) s"
      ;;
    mutations)
      bash "$root/scripts/setup.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTANDREL_SANITIZE=ON \
        >"$log" 2>&1 || { note mutations "failed (build)"; continue; }
      if TANDREL_MUTATIONS="${TANDREL_MUTATIONS:-1000000}" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          ctest --test-dir "$root/build-asan" -R "^py_test_fuzz_results$" --verbose --timeout 86400 \
          >>"$log" 2>&1; then
        outcome=passed
      else
        outcome=failed
      fi
      note mutations "$outcome (${TANDREL_MUTATIONS:-1000000} inputs) in $((SECONDS - started)) s"
      ;;
    leaks)
      bash "$root/scripts/setup.sh" "$root/build" >"$log" 2>&1 || { note leaks "failed (build)"; continue; }
      rounds="${TANDREL_LEAK_ROUNDS:-100000}"
      leak_suite /usr/bin/python3 "$root/build" "$rounds" "seed-*" >"$logs/leaks-seeds.log" 2>&1 &
      seeds=$!
      leak_suite /usr/bin/python3 "$root/build" "$rounds" "hostile-*" >"$logs/leaks-hostile.log" 2>&1
      hostile=$?
      wait "$seeds"
      if [ $? -eq 0 ] && [ "$hostile" -eq 0 ]; then outcome=passed; else outcome=failed; fi
      cat "$logs/leaks-seeds.log" "$logs/leaks-hostile.log" >>"$log"
      grep -h "^worst slopes" "$logs/leaks-seeds.log" "$logs/leaks-hostile.log" | sed 's/^/  /'
      note leaks "$outcome ($rounds rounds) in $((SECONDS - started)) s"
      ;;
    leaks-dbg)
      TANDREL_BUILD_TARGETS="tandrel orvanemultidimarrayforpython orvane_package orvane_wire" \
        bash "$root/scripts/setup.sh" "$root/build-dbg" -DPython3_EXECUTABLE=/usr/bin/python3-dbg \
        -DTANDREL_BUILD_BENCHMARKS=OFF >"$log" 2>&1 || { note leaks-dbg "failed (build)"; continue; }
      rounds="${TANDREL_DBG_LEAK_ROUNDS:-10000}"
      if leak_suite /usr/bin/python3-dbg "$root/build-dbg" "$rounds" >>"$log" 2>&1; then
        outcome=passed
      else
        outcome=failed
      fi
      grep -h "^worst slopes" "$log" | sed 's/^/  /'
      note leaks-dbg "$outcome ($rounds rounds) in $((SECONDS - started)) s"
      ;;
    *)
      note "$step" "failed (no such step: fuzz, mutations, leaks or leaks-dbg)"
      ;;
  esac
done

echo
printf 'soak %s\n' "${summary[@]}"
exit "$status"
