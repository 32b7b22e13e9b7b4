# SPDX-License-Identifier: MIT
# Checked string and memory functions where the compiler knows the sizes, as
# Debian builds its own packages (dpkg-buildflags). It needs optimisation, so
# a Debug build goes without.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
# Full RELRO: every symbol is bound when the program loads and the tables
# the loader filled are then made read-only, so a stray write cannot send a
# call elsewhere. It costs start-up next to nothing: Qt's own libraries are
# built to bind at load already, so only our few symbols move to start-up
# (callgrind: +0.2 % of the instructions from start to exit, within the
# runs' own spread; the first frame does not change). ELF only: Windows
# programs have no such tables.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
