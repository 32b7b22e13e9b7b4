#pragma once

#include <QByteArray>
#include <QImage>

// The picture as an uncompressed BMP file (BITMAPINFOHEADER, bottom-up rows),
// 24 or 32 bits per pixel; any other depth is a programming error. Written by
// hand rather than through Qt's image writers so that the depth and every
// header field are ours to choose and stay the same from one Qt version to the
// next. Images of any format are accepted; alpha is dropped, since the file
// has no alpha channel.
QByteArray EncodeBmp(const QImage& image, int bitsPerPixel);
