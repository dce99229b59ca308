# How the tree builds its Python extensions: for the configuring interpreter (file named for its
# ABI, e.g. cpython-310) or for the stable ABI (abi3), with run paths for the build and the install.

# Where an install puts the shared libraries, relative to the extensions (a wheel installs both into
# the environment's site-packages).
set(TANDREL_INSTALL_LIBDIR tandrel.libs)

# An extension's own sources compile against the stable ABI of 3.11 in an abi3 build. Not passed on
# to what links them: the C++ tests that embed the interpreter are programs, not extensions.
function(tandrel_python_abi target)
  if(TANDREL_STABLE_ABI)
    target_compile_definitions(${target} PRIVATE Py_LIMITED_API=0x030B0000)
  endif()
endfunction()

# tandrel_add_python_module(<name> <sources>... [OUTPUT_DIRECTORY <dir>])
# An extension module named for the build's ABI; it finds the tree's shared libraries in the build's
# lib/ and, once installed, in TANDREL_INSTALL_LIBDIR beside itself.
function(tandrel_add_python_module name)
  cmake_parse_arguments(arg "" "OUTPUT_DIRECTORY" "" ${ARGN})
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${TANDREL_PY_DIR})
  endif()
  if(TANDREL_STABLE_ABI)
    Python3_add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
    if(NOT WIN32)
      set_target_properties(${name} PROPERTIES SUFFIX ".abi3${CMAKE_SHARED_MODULE_SUFFIX}")
    endif()
  else()
    Python3_add_library(${name} MODULE WITH_SOABI ${arg_UNPARSED_ARGUMENTS})
  endif()
  tandrel_python_abi(${name})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN/../lib"
    INSTALL_RPATH "$ORIGIN/${TANDREL_INSTALL_LIBDIR}")
endfunction()

# tandrel_add_pytest(<name> <file>)
# One pytest file as one ctest entry. It runs with the interpreter named by TANDREL_TEST_PYTHON in
# the environment, or else the configuring one, so one build serves several interpreters (abi3).
function(tandrel_add_pytest name path)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND}
                   -DTEST_FILE=${path}
                   -DDEFAULT_PYTHON=${Python3_EXECUTABLE}
                   "-DPRELOAD_ENV=${TANDREL_PY_SANITIZE_ENV}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/RunPytest.cmake
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES
    LABELS python
    SKIP_REGULAR_EXPRESSION "no test of [^\n]* ran with "
    ENVIRONMENT "PYTHONPATH=${TANDREL_PY_DIR}:${TANDREL_TEST_PY_DIR}:${CMAKE_SOURCE_DIR}/tests/python;PYTHONDONTWRITEBYTECODE=1;TANDREL_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
