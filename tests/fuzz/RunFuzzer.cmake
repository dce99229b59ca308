# Runs one libFuzzer target (FUZZER) for INPUTS inputs over SEEDS, in a fresh working corpus WORK;
# TANDREL_FUZZ_INPUTS in the environment replaces INPUTS, for a longer run.
if(DEFINED ENV{TANDREL_FUZZ_INPUTS} AND NOT "$ENV{TANDREL_FUZZ_INPUTS}" STREQUAL "")
  set(INPUTS "$ENV{TANDREL_FUZZ_INPUTS}")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${ARTIFACTS})
get_filename_component(name ${FUZZER} NAME)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
          LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
          ${FUZZER} -runs=${INPUTS} -seed=1 -max_len=16384 -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${ARTIFACTS}/${name}- ${WORK} ${SEEDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name} ended with status ${status}; its input is in ${ARTIFACTS}")
endif()
