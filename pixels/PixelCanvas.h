// SPDX-License-Identifier: MIT
#pragma once

#include "drawing/Canvas.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// A pixel of the canvas: 0xFFRRGGBB, the layout of a 32-bit RGB image row
// on this machine, so the window can show the pixels where they lie.
using Pixel32 = std::uint32_t;

constexpr Pixel32 PixelOf(TColor c) { // TColor is 0x00BBGGRR
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

// The window's drawing surface: a buffer of pixels with a pen. Lines are
// drawn by our own rule (LineRaster), so the pixels are the same on every
// machine, and never leave the clip rectangle. The canvas knows nothing of
// screens: whoever shows it learns from the damage handler which pixels
// each change wrote, as they are written.
class PixelCanvas : public Canvas {
  public:
    // A white buffer of the given size; lines land only inside `clip`.
    PixelCanvas(int width, int height, TRect clip);

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void SetPenColor(TColor color) override;
    void SetPenWidth(int width) override;

    // Wipes every pixel to `color`; the pen is left as it is.
    void Fill(TColor color);

    // Called with the bounding box of the pixels a change wrote; a change
    // that wrote none is not reported.
    using DamageHandler = std::function<void(const TRect&)>;
    void OnDamage(DamageHandler handler) { damage_ = std::move(handler); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row after row from the top, Width() pixels each.
    std::span<const Pixel32> Pixels() const { return pixels_; }
    Pixel32 At(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }

    TColor PenColor() const { return penColor_; }
    int PenWidth() const { return penWidth_; }
    TPoint PenPos() const { return penPos_; }

  private:
    void Damaged(const TRect& touched) const {
        if (damage_ && !touched.IsEmpty())
            damage_(touched);
    }

    int width_, height_;
    std::vector<Pixel32> pixels_;
    TRect clip_;
    DamageHandler damage_;
    // A new window's pen: black, one pixel, at the origin.
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
    TPoint penPos_;
};
