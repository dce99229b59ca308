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
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pytest with ${python} ended with status ${status}")
endif()
