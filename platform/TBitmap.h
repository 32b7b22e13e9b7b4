// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

class QWidget;

// The depth of the primary screen, or 0 when there is none.
int DisplayDepth();

// An off-screen picture made for one save: sized, filled from the window,
// written to a file.
class TBitmap {
  public:
    // `displayDepth`: the display the picture is saved from, whose way of
    // storing pixels the file keeps (see EncodeBmp).
    explicit TBitmap(int displayDepth = DisplayDepth()) : depth_(displayDepth) {}

    // A new size gives a white picture; a negative size counts as 0.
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
    // file: whole or not at all, or an error. The name is in the system's
    // bytes (see NativePath.h).
    void SaveToFile(const QByteArray& fileName) const;

  private:
    void Resize(int width, int height);

    int depth_;
    int width_ = 0, height_ = 0;
    QImage image_;
};
