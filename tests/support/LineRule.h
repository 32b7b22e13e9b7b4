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
//   width w > 1: every pixel whose centre lies within w/2 of the segment,
//     both ends included: 4 d^2 <= w^2;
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
    // product; computed once, as the square itself can pass 128 bits.
    u128 twiceCrossLimit_ = 0;
};
