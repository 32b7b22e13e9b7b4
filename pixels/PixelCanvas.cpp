// SPDX-License-Identifier: MIT
#include "PixelCanvas.h"

#include "LineRaster.h"

#include <algorithm>

PixelCanvas::PixelCanvas(int width, int height, TRect clip)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * height_, PixelOf(clWhite)), clip_{std::max(clip.Left, 0),
                                                                      std::max(clip.Top, 0),
                                                                      std::min(clip.Right, width_),
                                                                      std::min(clip.Bottom,
                                                                               height_)} {}

void PixelCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void PixelCanvas::LineTo(int x, int y) {
    if (!clip_.IsEmpty()) {
        const PixelTarget target{pixels_.data(), width_, clip_};
        Damaged(RasterLine(target, penPos_.X, penPos_.Y, x, y, penWidth_, PixelOf(penColor_)));
    }
    penPos_ = {x, y};
}

void PixelCanvas::SetPenColor(TColor color) { penColor_ = color; }

void PixelCanvas::SetPenWidth(int width) {
    if (width >= 0)
        penWidth_ = width;
}

void PixelCanvas::Fill(TColor color) {
    std::fill(pixels_.begin(), pixels_.end(), PixelOf(color));
    Damaged({0, 0, width_, height_});
}
