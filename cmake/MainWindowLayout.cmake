# SPDX-License-Identifier: MIT
# The main window's measures, read from its layout (resources/Unit1.ui) for
# code that has no Qt to ask the window: generated/MainWindowLayout.h gives
# the client area's size and the tool strip's width. The window itself, and
# the tests that open it, ask the window.
set(layout_ui ${PROJECT_SOURCE_DIR}/resources/Unit1.ui)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${layout_ui})
file(READ ${layout_ui} ui)

# The first `property` of the widget named `widget`: its numbers in `out`.
function(plumero_ui_numbers out widget property pattern)
  string(FIND "${ui}" "name=\"${widget}\"" at)
  if(at LESS 0)
    message(FATAL_ERROR "resources/Unit1.ui: no widget ${widget}")
  endif()
  string(SUBSTRING "${ui}" ${at} -1 rest)
  string(REGEX MATCH "<property name=\"${property}\">${pattern}" found "${rest}")
  if(NOT found)
    message(FATAL_ERROR "resources/Unit1.ui: no ${property} of ${widget}")
  endif()
  set(numbers)
  foreach(group RANGE 1 ${CMAKE_MATCH_COUNT})
    list(APPEND numbers ${CMAKE_MATCH_${group}})
  endforeach()
  set(${out} ${numbers} PARENT_SCOPE)
endfunction()

plumero_ui_numbers(client ClientArea minimumSize
  "<size><width>([0-9]+)</width><height>([0-9]+)</height></size>")
plumero_ui_numbers(strip Panel1 geometry
  "<rect><x>[0-9]+</x><y>[0-9]+</y><width>([0-9]+)</width><height>[0-9]+</height></rect>")
list(GET client 0 client_width)
list(GET client 1 client_height)

file(CONFIGURE OUTPUT ${PLUMERO_GENERATED_DIR}/MainWindowLayout.h @ONLY CONTENT
"// Generated from resources/Unit1.ui by cmake/MainWindowLayout.cmake: edit that file.
#pragma once

// The main window's client area, and the tool strip along its left edge.
inline constexpr int kClientWidth = ${client_width}, kClientHeight = ${client_height};
inline constexpr int kStripWidth = ${strip};
")
