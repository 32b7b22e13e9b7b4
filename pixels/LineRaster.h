// SPDX-License-Identifier: MIT
#pragma once

#include "drawing/Canvas.h"

#include <cstddef>
#include <cstdint>

// A 32-bit pixel buffer and the part of it that lines may touch.
struct PixelTarget {
    std::uint32_t* Bits = nullptr;
    std::ptrdiff_t Stride = 0; // in pixels
    TRect Clip;                // must lie inside the buffer
};

// The one line rule of the program, as docs/design.md ("The line rule")
// states it: draws from (x0, y0) to (x1, y1) in `pixel`, within the target's
// clip, and returns the bounding box of the pixels written (empty when none).
TRect RasterLine(const PixelTarget& target, int x0, int y0, int x1, int y1, int width,
                 std::uint32_t pixel);
