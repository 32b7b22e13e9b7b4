// SPDX-License-Identifier: MIT
#pragma once

#include "Picture.h"

#include <vector>

struct Point {
    int x = 0, y = 0;
};

// A stroke path in which every move leaves pixels of its own: rows of
// zigzags (each move two pixels across and two up or down), 6 pixels apart,
// turning at the ends. Exact diagonals, so every line rule draws the same
// pixels, ends drawn or not. A move's midpoint is drawn by that move alone;
// when moves are dropped or merged, the program joins the points it did get
// in a straight line, which stays on one level of the zigzag and misses
// the midpoints between the levels, except where it crosses from one level
// to the other.
class ZigzagPath {
  public:
    // The path inside `area` with a margin of 6 pixels; `points` is the
    // press point followed by one point per move.
    ZigzagPath(const Rect& area, int points);

    const Point& operator[](std::size_t i) const { return points_[i]; }
    std::size_t size() const { return points_.size(); }
    // The pixel only move i (from point i-1 to point i) draws.
    Point Midpoint(std::size_t i) const;

    // Moves 1..n whose pixels differ from `before` in `after` (both read over
    // `area`): a move counts if its midpoint and its end point changed (the
    // last one by its midpoint alone: a line rule may leave the end of a
    // segment to the next one). Exact for a program that draws every move;
    // for one that merges moves, a straight line through the zigzag may
    // still pass a midpoint and its end point where it changes level, so
    // the count is at most two too high per merged run.
    int MovesDrawn(const Picture& before, const Picture& after, std::size_t n) const;

  private:
    Rect area_;
    std::vector<Point> points_;
};
