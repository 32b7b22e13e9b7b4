// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>

// The picture as an uncompressed BMP file (BITMAPINFOHEADER, bottom-up rows),
// its pixels laid out as a display of `displayDepth` bits stores them:
//
//   16     16 bits a pixel, red 5, green 6, blue 5 bits (BI_BITFIELDS: the
//          three colour masks follow the header)
//   15     16 bits a pixel, red, green and blue 5 bits each (BI_BITFIELDS)
//   other  32 bits a pixel: blue, green, red and a zero byte (BI_RGB). True
//          colour (24 or 32) and 30 lose nothing, the picture having 8 bits
//          a channel; 8 and below, where Qt cannot draw, or unknown (0).
//
// Fewer bits keep the top bits of each channel, as the display does.
// Written by hand rather than through Qt's image writers so that every
// header field is ours to choose and stays the same from one Qt version to
// the next. Images of any format are accepted; alpha is dropped, since the
// file has no alpha channel. A picture whose file would pass the format's
// 4 GiB throws std::length_error.
QByteArray EncodeBmp(const QImage& image, int displayDepth);
