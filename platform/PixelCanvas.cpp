#include "PixelCanvas.h"

#include "LineRaster.h"

PixelCanvas::PixelCanvas(int width, int height, TRect clip)
    : image_(width, height, QImage::Format_RGB32), clip_(clip) {
    clip_.Left = std::max(clip_.Left, 0), clip_.Top = std::max(clip_.Top, 0);
    clip_.Right = std::min(clip_.Right, width), clip_.Bottom = std::min(clip_.Bottom, height);
    Fill(clWhite);
}

void PixelCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

TRect PixelCanvas::LineTo(int x, int y) {
    TRect touched;
    if (!clip_.IsEmpty()) {
        const PixelTarget target{reinterpret_cast<std::uint32_t*>(image_.bits()),
                                 image_.bytesPerLine() / 4, clip_};
        touched = RasterLine(target, penPos_.x(), penPos_.y(), x, y, penWidth_, PixelOf(penColor_));
    }
    penPos_ = {x, y};
    return touched;
}

void PixelCanvas::SetPenColor(TColor color) { penColor_ = color; }

void PixelCanvas::SetPenWidth(int width) {
    if (width >= 0)
        penWidth_ = width;
}

void PixelCanvas::Fill(TColor color) { image_.fill(PixelOf(color)); }
