// SPDX-License-Identifier: MIT
#pragma once

#include "DrawingState.h"
#include "ToolTable.h" // PLUMERO_FOR_EACH_TOOL, generated from resources/Tools.json

#include <string_view>

// A button of the tool strip, as the tool table (resources/Tools.json)
// defines it. Plain C++, so that the replay script reader and the fuzzer,
// which have no Qt, take the same names and choices as the window.
struct Tool {
    std::string_view button;      // its object name in the layout, and in replay scripts
    std::string_view glyph;       // its picture, a resource name
    std::string_view name;        // what a screen reader calls it, and its tooltip (UTF-8)
    std::string_view description; // what a screen reader says it does (UTF-8)
    ToolChoice choice;            // what a click does to the drawing state
};

#define PLUMERO_TOOL_ROW(button, handler, glyph, name, description, choice)                        \
    {#button, glyph, name, description, choice},
inline constexpr Tool kTools[] = {PLUMERO_FOR_EACH_TOOL(PLUMERO_TOOL_ROW)};
#undef PLUMERO_TOOL_ROW

// The tool whose button is named `button`, or nullptr.
constexpr const Tool* FindTool(std::string_view button) {
    for (const Tool& tool : kTools)
        if (tool.button == button)
            return &tool;
    return nullptr;
}
