// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

// The program's line rule (docs/design.md, "The line rule") written out
// pixel by pixel: slow, simple and exact for any 32-bit ends and any width,
// so the fast clipped raster can be held to it. The unit tests and the fuzz
// checks both use it. It shares no code with the raster, so a fault in one
// shows as a difference.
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
