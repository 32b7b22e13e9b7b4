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
};
