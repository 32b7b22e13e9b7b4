# SPDX-License-Identifier: MIT
# Checked string and memory functions where the compiler knows the sizes, as
# Debian builds its own packages (dpkg-buildflags). It needs optimisation, so
# a Debug build goes without. Binding every symbol at start-up (-z now) is
# left out: it would add to the start-up time that make bench measures.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
