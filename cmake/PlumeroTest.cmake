# SPDX-License-Identifier: MIT
# Every test runs through support/hermetic.py: its own home, configuration,
# runtime and temporary folders and session bus, offscreen unless it asks for
# a display; what a test needs of its surroundings is said here, once.
#
#   plumero_test(NAME COMMAND... [UNPRIVILEGED] [SCALE s] [X depth] [WM name]
#                [LABELS l...] [TIMEOUT s])
# The tests' Python support is the package tests/support, imported from the
# folder above it; hermetic gives every test the same PYTHONPATH.
set(PLUMERO_HERMETIC ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_SOURCE_DIR}/tests
    /usr/bin/python3 -m support.hermetic)
function(plumero_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "UNPRIVILEGED" "SCALE;X;WM;TIMEOUT" "COMMAND;LABELS")
  set(options)
  if(T_UNPRIVILEGED)
    list(APPEND options --unprivileged)
  endif()
  if(T_SCALE)
    list(APPEND options --scale ${T_SCALE})
  endif()
  if(T_X)
    list(APPEND options --x ${T_X})
  endif()
  if(T_WM)
    list(APPEND options --wm ${T_WM})
  endif()
  add_test(NAME ${name} COMMAND ${PLUMERO_HERMETIC} ${options} -- ${T_COMMAND})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Python's compiled modules go to the build folder, never beside the sources.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "PYTHONPYCACHEPREFIX=${PROJECT_BINARY_DIR}/pycache")
endfunction()
