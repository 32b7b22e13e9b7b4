// SPDX-License-Identifier: MIT
#pragma once

#include "RandomSource.h"
#include "TColor.h"

#include <cstdint>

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
};
