// SPDX-License-Identifier: MIT
#pragma once

#include "RandomSource.h"
#include "TColor.h"

#include <cstdint>

// What a tool button chooses: a colour or a width, or a random one for
// every segment.
struct ToolChoice {
    enum class Kind : std::uint8_t { Color, Width, RandomColor, RandomWidth };
    Kind kind = Kind::Color;
    TColor color = 0;       // Color
    std::int32_t width = 0; // Width

    static constexpr ToolChoice Color(TColor c) { return {Kind::Color, c, 0}; }
    static constexpr ToolChoice Width(std::int32_t w) { return {Kind::Width, 0, w}; }
    static constexpr ToolChoice RandomColor() { return {Kind::RandomColor, 0, 0}; }
    static constexpr ToolChoice RandomWidth() { return {Kind::RandomWidth, 0, 0}; }
};

// What decides how the next segment is drawn. One of these lives for the
// whole run; the tool buttons write it, the stroke rules read it, and New
// leaves it alone.
struct DrawingState {
    bool Drawing = false;
    TColor CurrentColor = clBlack;
    std::int32_t CurrentWidth = 0; // 0 draws one-pixel lines, like 1
    bool RandomColorMode = false;
    bool RandomWidthMode = false;

    RandomSource Random;

    // What the tool buttons do: each sets its own fields and nothing else.
    // A choice shows on the pen from the next move of a stroke.
    void ChooseColor(TColor color) { CurrentColor = color, RandomColorMode = false; }
    void ChooseWidth(std::int32_t width) { CurrentWidth = width, RandomWidthMode = false; }
    void ChooseRandomColor() { RandomColorMode = true; }
    void ChooseRandomWidth() { RandomWidthMode = true; }
    void Choose(const ToolChoice& choice) {
        switch (choice.kind) {
        case ToolChoice::Kind::Color: return ChooseColor(choice.color);
        case ToolChoice::Kind::Width: return ChooseWidth(choice.width);
        case ToolChoice::Kind::RandomColor: return ChooseRandomColor();
        case ToolChoice::Kind::RandomWidth: return ChooseRandomWidth();
        }
    }
};
