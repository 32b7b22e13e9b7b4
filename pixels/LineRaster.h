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

// The one line rule of the program. Draws from (x0, y0) to (x1, y1) in
// `pixel` and returns the bounding box of the pixels written.
//
// Width 0 or 1: the classic cosmetic rule. One pixel per step along the major
// axis, the minor coordinate rounded to the nearest pixel, a tie going to the
// smaller coordinate (up for mostly horizontal lines, left for mostly
// vertical ones). The start pixel is drawn and the end pixel is not, so a
// polyline sets each joint exactly once.
//
// Width w > 1: the points within w/2 of the segment, a band with round
// ends. A pixel is drawn when its centre lies inside that shape, or exactly
// on its edge where the edge faces up, or straight left (its outward normal
// points to -y, or to -x with no vertical part); never where it faces down
// or right. So a line of width w is exactly w pixels across: width 2 at
// y = 100 covers rows 99 and 100. Decided in exact integer arithmetic; the
// pixels do not depend on the direction of drawing, and consecutive
// segments overlap at their joints.
//
// A zero-length line draws nothing. Any 32-bit coordinates are accepted:
// the work is bounded by the clip rectangle, never by the segment's length.
TRect RasterLine(const PixelTarget& target, int x0, int y0, int x1, int y1, int width,
                 std::uint32_t pixel);
