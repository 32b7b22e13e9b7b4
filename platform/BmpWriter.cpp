#include "BmpWriter.h"

#include <QtEndian>

#include <cassert>
#include <cstdint>

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPixelsAt = kFileHeaderBytes + kInfoHeaderBytes;

// A screen picture has no physical size, so the resolution is left unstated
// (0) rather than claiming 72 dpi: readers then use their own default, and a
// printed copy is not scaled by a number we made up.
constexpr std::uint32_t kPixelsPerMetre = 0;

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

} // namespace

QByteArray EncodeBmp(const QImage& image, int bitsPerPixel) {
    assert(bitsPerPixel == 24 || bitsPerPixel == 32);
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    const qsizetype pixelBytes = bitsPerPixel / 8;
    const qsizetype rowBytes = (width * pixelBytes + 3) / 4 * 4;
    const qsizetype imageBytes = rowBytes * height;
    // The size fields are 32 bits; a picture that large is not ours to save.
    assert(kPixelsAt + imageBytes <= qsizetype(UINT32_MAX));

    // Zero-filled, so the row padding and the fourth byte of 32-bit pixels
    // need no writing.
    QByteArray file(kPixelsAt + imageBytes, '\0');
    uchar* const out = reinterpret_cast<uchar*>(file.data());

    HeaderWriter(out)
        .U16(0x4D42) // "BM"
        .U32(std::uint32_t(file.size()))
        .U16(0) // reserved
        .U16(0)
        .U32(kPixelsAt)
        .U32(kInfoHeaderBytes)
        .I32(width)
        .I32(height) // positive: the bottom row comes first
        .U16(1)
        .U16(std::uint16_t(bitsPerPixel))
        .U32(0) // BI_RGB
        .U32(std::uint32_t(imageBytes))
        .U32(kPixelsPerMetre)
        .U32(kPixelsPerMetre)
        .U32(0)  // no palette: colours used
        .U32(0); // and important

    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(height - 1 - y));
        uchar* dst = out + kPixelsAt + y * rowBytes;
        for (int x = 0; x < width; ++x, dst += pixelBytes) {
            dst[0] = uchar(qBlue(src[x]));
            dst[1] = uchar(qGreen(src[x]));
            dst[2] = uchar(qRed(src[x]));
        }
    }
    return file;
}
