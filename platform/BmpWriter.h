// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>

// The picture as an uncompressed BMP file (BITMAPINFOHEADER, bottom-up rows),
// its pixels laid out as suits a display of `depth` bits:
//
//   32  32 bits a pixel: blue, green, red and a zero byte (BI_RGB)
//   24  24 bits a pixel: blue, green, red (BI_RGB)
//   16  16 bits a pixel, red 5, green 6, blue 5 bits (BI_BITFIELDS: the
//       three colour masks follow the header)
//   15  16 bits a pixel, red, green and blue 5 bits each (BI_BITFIELDS)
//
// Any other depth is a programming error. Fewer bits keep the top bits of
// each channel, as the display does. Written by hand rather than through
// Qt's image writers so that every header field is ours to choose and stays
// the same from one Qt version to the next. Images of any format are
// accepted; alpha is dropped, since the file has no alpha channel.
QByteArray EncodeBmp(const QImage& image, int depth);
