// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

// The program's line rule as it is written down, pixel by pixel: slow,
// simple and exact for any 32-bit ends and any width, so the fast clipped
// raster can be held to it. The unit tests and the fuzz checks both use it.
//
//   width 0 or 1: step i (0 <= i < n, n the length along the major axis)
//     sets the pixel at major a0 + i (towards the end) and the minor pixel
//     nearest the exact line, a tie going to the smaller coordinate;
//   width w > 1: the shape of the points within w/2 of the segment (round
//     ends). A pixel is set when its centre lies inside it, 4 d^2 < w^2, or
//     on its edge, 4 d^2 == w^2, where the edge's outward normal points up
//     (negative y) or straight towards -x; never where it points down, or
//     straight towards +x. The normal runs from the nearest point of the
//     segment to the centre: across the segment beside it, radial at the
//     ends. So a line of width w is exactly w pixels across;
//   a segment of length zero sets nothing.
class LineRule {
  public:
    LineRule(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
             std::int64_t width);

    bool Covers(std::int64_t x, std::int64_t y) const;

    // Thin lines: whether x is the major axis, and the one minor coordinate
    // set at a major coordinate (none outside the line's steps).
    bool XMajor() const { return xMajor_; }
    std::optional<std::int64_t> MinorAt(std::int64_t major) const;

  private:
    __extension__ using u128 = unsigned __int128;

    std::int64_t x0_, y0_, x1_, y1_, width_;
    bool xMajor_;
    // Wide lines: floor(sqrt(w^2 * len^2)), the bound on twice the cross
    // product; computed once, as the square itself can pass 128 bits. Only
    // when the root is exact can a centre beside the segment lie on the edge.
    u128 twiceCrossLimit_ = 0;
    bool crossLimitExact_ = false;
};
