# SPDX-License-Identifier: MIT
# The man pages (docs/man, mdoc): checked with mandoc's linter, which fails
# the build on any warning, and compressed as Debian installs them.
# Without mandoc they are still built and installed, unchecked; `make
# package` installs it, so a package never ships unchecked pages.
find_program(MANDOC mandoc)
if(NOT MANDOC)
  message(STATUS "mandoc not found: the man pages are built unchecked (scripts/install-deps.sh package)")
endif()

# Each page's footer (.Os) names the release, from the project's version, as
# the programs do.
set(PLUMERO_MAN_PAGES)
foreach(page plumero.1 plumero-replay.1)
  set(source ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${source} @ONLY)
  set(output ${source}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${MANDOC} -DSOURCE=${source} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Checking and compressing ${page}"
    VERBATIM)
  list(APPEND PLUMERO_MAN_PAGES ${output})
endforeach()
