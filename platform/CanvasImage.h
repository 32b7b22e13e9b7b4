// SPDX-License-Identifier: MIT
#pragma once

#include "pixels/PixelCanvas.h"

#include <QImage>

// The canvas's pixels seen as an image, without copying them: valid for as
// long as the canvas lives, and read-only, so painting from it never
// detaches a copy.
inline QImage CanvasImage(const PixelCanvas& canvas) {
    return QImage(reinterpret_cast<const uchar*>(canvas.Pixels().data()), canvas.Width(),
                  canvas.Height(), qsizetype(canvas.Width()) * sizeof(Pixel32),
                  QImage::Format_RGB32);
}
