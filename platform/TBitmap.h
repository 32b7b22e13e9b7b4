// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

// How a picture saved from a display of `depth` bits lays out its pixels
// (see EncodeBmp): as the display stores them. 16 and 15 are kept (16 bits a
// pixel, 5-6-5 or 5-5-5); true colour, 24 or 32 bits deep, is stored in 32
// bits a pixel, as is 30 (the window's colours have 8 bits a channel, so
// nothing is lost); anything else (8 bits and below, where Qt cannot draw,
// or unknown) gives 32 as well.
int BmpDepthForDisplay(int depth);

// BmpDepthForDisplay of the primary screen, or 32 when there is none.
int DisplayBmpDepth();

// An off-screen picture made for one save: sized, filled from the window,
// written to a file.
class TBitmap {
  public:
    // `depth` is the layout of the saved file, as EncodeBmp takes it.
    explicit TBitmap(int depth = DisplayBmpDepth());

    // A new size keeps the pixels that still fit; new pixels are white and a
    // negative size counts as 0.
    void SetWidth(int width);
    void SetHeight(int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Depth() const { return depth_; }

    // Renders `sourceRect` of `source`, child widgets included, with its top
    // left corner at that of `dest`: one picture pixel per widget pixel, even
    // on a scaled display. Nothing outside `dest` changes.
    void CopyRect(const QRect& dest, QWidget& source, const QRect& sourceRect);

    // Format_RGB32 at device pixel ratio 1; null while a side is 0.
    const QImage& Image() const { return image_; }

    // Writes the picture as a BMP file, as SaveFile (SaveFile.h) writes a
    // file: whole or not at all, or an error.
    void SaveToFile(const QByteArray& fileName) const;
    // The same for a name given as text, encoded as the system encodes names.
    void SaveToFile(const QString& fileName) const;

  private:
    void Resize(int width, int height);

    int depth_;
    int width_ = 0, height_ = 0;
    QImage image_;
};
