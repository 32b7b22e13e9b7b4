// SPDX-License-Identifier: MIT
#include "BmpWriter.h"

#include <QtEndian>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr std::uint32_t kRgb = 0, kBitFields = 3;

// A screen picture has no physical size, so the resolution is left unstated
// (0) rather than claiming 72 dpi: readers then use their own default, and a
// printed copy is not scaled by a number we made up.
constexpr std::uint32_t kPixelsPerMetre = 0;

struct Layout {
    int bitsPerPixel;
    std::uint32_t compression;
    std::uint32_t red, green, blue; // masks, for BI_BITFIELDS
};

// Every display depth has a layout: 16 and 15 keep their bits, and the
// rest lose nothing in 32 (the picture has 8 bits a channel).
Layout LayoutFor(int displayDepth) {
    switch (displayDepth) {
    case 16: return {16, kBitFields, 0xF800, 0x07E0, 0x001F};
    case 15: return {16, kBitFields, 0x7C00, 0x03E0, 0x001F};
    default: return {32, kRgb, 0, 0, 0};
    }
}

// Lays header fields one after another, little-endian whatever the machine.
class HeaderWriter {
  public:
    explicit HeaderWriter(uchar* at) : at_(at) {}
    HeaderWriter& U16(std::uint16_t v) { return Put(v); }
    HeaderWriter& U32(std::uint32_t v) { return Put(v); }
    HeaderWriter& I32(std::int32_t v) { return Put(v); }

  private:
    template <class T> HeaderWriter& Put(T v) {
        qToLittleEndian(v, at_);
        at_ += sizeof v;
        return *this;
    }
    uchar* at_;
};

// One pixel in 16 bits: each channel's top bits, in the places the masks give.
std::uint16_t Pack16(QRgb c, const Layout& l) {
    const int greenBits = l.green == 0x07E0 ? 6 : 5;
    const unsigned r = unsigned(qRed(c)) >> 3, g = unsigned(qGreen(c)) >> (8 - greenBits),
                   b = unsigned(qBlue(c)) >> 3;
    return std::uint16_t(r << (5 + greenBits) | g << 5 | b);
}

} // namespace

QByteArray EncodeBmp(const QImage& image, int displayDepth) {
    const Layout layout = LayoutFor(displayDepth);
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    const qsizetype masksBytes = layout.compression == kBitFields ? 12 : 0;
    const qsizetype pixelsAt = kFileHeaderBytes + kInfoHeaderBytes + masksBytes;
    const qsizetype rowBytes = (qsizetype(width) * layout.bitsPerPixel / 8 + 3) / 4 * 4;
    const qsizetype imageBytes = rowBytes * height;
    // The size fields are 32 bits.
    if (pixelsAt + imageBytes > qsizetype(UINT32_MAX))
        throw std::length_error("A picture of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels is too large for a BMP file");

    // Zero-filled, so the row padding and the fourth byte of 32-bit pixels
    // need no writing.
    QByteArray file(pixelsAt + imageBytes, '\0');
    uchar* const out = reinterpret_cast<uchar*>(file.data());

    HeaderWriter header(out);
    header
        .U16(0x4D42) // "BM"
        .U32(std::uint32_t(file.size()))
        .U16(0) // reserved
        .U16(0)
        .U32(std::uint32_t(pixelsAt))
        .U32(kInfoHeaderBytes)
        .I32(width)
        .I32(height) // positive: the bottom row comes first
        .U16(1)
        .U16(std::uint16_t(layout.bitsPerPixel))
        .U32(layout.compression)
        .U32(std::uint32_t(imageBytes))
        .U32(kPixelsPerMetre)
        .U32(kPixelsPerMetre)
        .U32(0)  // no palette: colours used
        .U32(0); // and important
    if (masksBytes)
        header.U32(layout.red).U32(layout.green).U32(layout.blue);

    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(height - 1 - y));
        uchar* dst = out + pixelsAt + y * rowBytes;
        if (layout.bitsPerPixel == 16) {
            for (int x = 0; x < width; ++x, dst += 2)
                qToLittleEndian(Pack16(src[x], layout), dst);
            continue;
        }
        for (int x = 0; x < width; ++x, dst += 4) {
            dst[0] = uchar(qBlue(src[x]));
            dst[1] = uchar(qGreen(src[x]));
            dst[2] = uchar(qRed(src[x]));
        }
    }
    return file;
}
