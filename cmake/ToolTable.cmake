# SPDX-License-Identifier: MIT
# The tool table, resources/Tools.json, as C++: generated/ToolTable.h holds
# PLUMERO_FOR_EACH_TOOL(TOOL), which calls TOOL(button, handler, glyph, name,
# description, choice) once a tool, in the table's order. The window binds
# its buttons and declares its handlers with it, and drawing/Tool.h makes
# the table the replay reader, the fuzzer and the tests go through. The JSON
# is read here, at configure time, so no program runs during the build (a
# cross build has nothing to run it on) and the fuzz build, which has no
# Qt, gets it too. Sets PLUMERO_TOOL_GLYPHS: the glyph files, for the
# resources. A row that is not right stops the configuration, naming it.
set(PLUMERO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(tool_json ${PROJECT_SOURCE_DIR}/resources/Tools.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tool_json})
file(READ ${tool_json} json)
string(JSON tool_count LENGTH "${json}" tools)

# A C++ string literal of `text`.
function(plumero_cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(rows)
set(buttons)
set(handlers)
set(PLUMERO_TOOL_GLYPHS)
math(EXPR last "${tool_count} - 1")
foreach(i RANGE ${last})
  foreach(key button handler glyph name description)
    string(JSON ${key} GET "${json}" tools ${i} ${key})
  endforeach()
  set(where "resources/Tools.json, tool ${i} (${button})")
  foreach(key button handler)
    if(NOT ${key} MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${where}: the ${key} must be a C++ name, not '${${key}}'")
    endif()
  endforeach()
  if(button IN_LIST buttons OR handler IN_LIST handlers)
    message(FATAL_ERROR "${where}: a button or handler named twice")
  endif()
  list(APPEND buttons ${button})
  list(APPEND handlers ${handler})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/resources/${glyph})
    message(FATAL_ERROR "${where}: no glyph resources/${glyph}")
  endif()
  list(APPEND PLUMERO_TOOL_GLYPHS ${PROJECT_SOURCE_DIR}/resources/${glyph})

  string(JSON color ERROR_VARIABLE no_color GET "${json}" tools ${i} color)
  string(JSON width ERROR_VARIABLE no_width GET "${json}" tools ${i} width)
  if(no_color AND NOT no_width AND width STREQUAL "random")
    set(choice "ToolChoice::RandomWidth()")
  elseif(no_color AND NOT no_width AND width MATCHES "^[1-9][0-9]*$")
    set(choice "ToolChoice::Width(${width})")
  elseif(no_width AND NOT no_color AND color STREQUAL "random")
    set(choice "ToolChoice::RandomColor()")
  elseif(no_width AND NOT no_color AND color MATCHES "^cl[A-Z][A-Za-z]*$")
    set(choice "ToolChoice::Color(${color})")
  else()
    message(FATAL_ERROR "${where}: give either a color (a name from drawing/TColor.h, or "
                        "random) or a width (pixels, or random)")
  endif()

  plumero_cxx_string(glyph ":/${glyph}")
  plumero_cxx_string(name "${name}")
  plumero_cxx_string(description "${description}")
  string(APPEND rows "    TOOL(${button}, ${handler}, ${glyph}, ${name}, ${description}, ${choice}) \\\n")
endforeach()

file(CONFIGURE OUTPUT ${PLUMERO_GENERATED_DIR}/ToolTable.h @ONLY CONTENT
"// Generated from resources/Tools.json by cmake/ToolTable.cmake: edit that file.
#pragma once

#define PLUMERO_FOR_EACH_TOOL(TOOL) \\
${rows}
")
