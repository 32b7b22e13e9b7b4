#pragma once

#include "drawing/Canvas.h"

#include <QImage>
#include <QPoint>

// The window's drawing surface: a 32-bit image with a pen. Lines are drawn
// by our own rule (LineRaster), so the pixels are the same on every machine
// and Qt version, and they never leave the clip rectangle.
class PixelCanvas : public Canvas {
  public:
    // A white image of the given size; lines land only inside `clip`.
    PixelCanvas(int width, int height, TRect clip);

    void MoveTo(int x, int y) override;
    TRect LineTo(int x, int y) override;
    void SetPenColor(TColor color) override;
    void SetPenWidth(int width) override;

    // Wipes every pixel to `color`; the pen is left as it is.
    void Fill(TColor color);

    const QImage& Image() const { return image_; }
    TColor PenColor() const { return penColor_; }
    int PenWidth() const { return penWidth_; }
    QPoint PenPos() const { return penPos_; }

  private:
    QImage image_;
    TRect clip_;
    // A new window's pen: black, one pixel, at the origin.
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
    QPoint penPos_;
};

// TColor (0x00BBGGRR) as a pixel of a QImage::Format_RGB32 image.
constexpr QRgb PixelOf(TColor c) {
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}
