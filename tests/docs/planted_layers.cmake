# SPDX-License-Identifier: MIT
# The parts' rule is enforced, not only written: a copy of docs/design.md
# with a Qt header planted in a Qt-free part, and a part planted above its
# row, must each stop the check with the file named.
#
#   cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch> -P planted_layers.cmake
cmake_minimum_required(VERSION 3.25)
foreach(case "drawing/Planted.h|#include <QImage>|drawing/Planted.h: QImage is Qt"
             "pixels/Planted.cpp|#include \"platform/TBitmap.h\"|pixels/Planted.cpp: platform/TBitmap.h is in platform/"
             "replay/script/Planted.cpp|#include <QtCore/QString>|replay/script/Planted.cpp: QtCore/QString is Qt"
             "files/Planted.cpp|#include \"forms/Unit1.h\"|files/Planted.cpp: forms/Unit1.h is in forms/")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 line)
  list(GET case 2 expected)
  set(tree ${WORK_DIR}/planted)
  file(REMOVE_RECURSE ${tree})
  file(COPY ${SOURCE_DIR}/docs/design.md DESTINATION ${tree}/docs)
  file(WRITE ${tree}/${file} "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(status EQUAL 0 OR NOT errors MATCHES "${expected}")
    message(FATAL_ERROR "planted ${file} (${line}): not refused as \"${expected}\":\n${errors}")
  endif()
  message(STATUS "refused: ${expected}")
endforeach()
# The checkout itself passes.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the checkout breaks its own rule")
endif()
file(REMOVE_RECURSE ${WORK_DIR}/planted)
