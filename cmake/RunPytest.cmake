# Runs one pytest file (TEST_FILE) with $ENV{TANDREL_TEST_PYTHON} or DEFAULT_PYTHON; PRELOAD_ENV
# (name=value;...) is given to the interpreter alone, so that sanitizer runtimes never load into cmake.
if(DEFINED ENV{TANDREL_TEST_PYTHON} AND NOT "$ENV{TANDREL_TEST_PYTHON}" STREQUAL "")
  set(python "$ENV{TANDREL_TEST_PYTHON}")
else()
  set(python "${DEFAULT_PYTHON}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${PRELOAD_ENV} ${python} -m pytest -q -p no:cacheprovider ${TEST_FILE}
  RESULT_VARIABLE status)
# Status 5: nothing ran, as when a whole file skips itself for a package this interpreter lacks;
# the line below makes ctest count the entry as skipped (SKIP_REGULAR_EXPRESSION).
if(status EQUAL 5)
  message("no test of ${TEST_FILE} ran with ${python}")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "pytest with ${python} ended with status ${status}")
endif()
