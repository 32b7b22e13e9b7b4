// SPDX-License-Identifier: MIT
#pragma once

#include "TColor.h"

// A point in client pixels.
struct TPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle in client pixels, right and bottom exclusive.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// The drawing surface as the stroke rules see it: a pen with a position,
// colour and width. Kept this small so the rules run against the window's
// pixels, a recording for tests and replays, or anything else alike. What
// reaches the screen, and when, is the surface's own business.
class Canvas {
  public:
    virtual ~Canvas() = default;

    virtual void MoveTo(int x, int y) = 0;
    // Draws from the pen position to (x, y), end point excluded, and makes
    // (x, y) the pen position.
    virtual void LineTo(int x, int y) = 0;
    virtual void SetPenColor(TColor color) = 0;
    // 0 draws one-pixel lines; a negative width is ignored.
    virtual void SetPenWidth(int width) = 0;
};
