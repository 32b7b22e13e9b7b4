// SPDX-License-Identifier: MIT
#include "platform/BmpWriter.h"
#include "MainWindowLayout.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

std::uint32_t U32At(const QByteArray& file, int at) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData()) + at;
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

// 3 x 2, every channel of every pixel different: a swapped channel, a row
// written top down or a missing pad byte all show in the bytes.
QImage SixPixels() {
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb pixels[2][3] = {
        {qRgb(0x11, 0x22, 0x33), qRgb(0x44, 0x55, 0x66), qRgb(0x77, 0x88, 0x99)},
        {qRgb(0xAA, 0xBB, 0xCC), qRgb(0xDD, 0xEE, 0xFF), qRgb(0x01, 0x02, 0x03)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, pixels[y][x]);
    return image;
}

// Little-endian 32-bit fields.
Bytes U32s(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const std::uint32_t v : values)
        out.insert(out.end(),
                   {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)});
    return out;
}

// A picture saved from a display of each depth: the file keeps the
// display's pixels as it stores them.
TEST(EncodeBmp, WritesHeadersAndPixelsByteForByte) {
    // 8 bits a channel, blue first, and a zero byte.
    const Bytes trueColour = {0xCC, 0xBB, 0xAA, 0, 0xFF, 0xEE, 0xDD, 0, 0x03, 0x02, 0x01, 0,
                              0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0, 0x99, 0x88, 0x77, 0};
    const struct {
        int depth;
        Bytes masks; // after the 40-byte header, for 16-bit layouts
        Bytes pixels;
    } cases[] = {
        {32, {}, trueColour},
        {24, {}, trueColour},
        {30, {}, trueColour}, // 10 bits a channel, where the picture has 8
        {8, {}, trueColour},  // Qt cannot draw there; the picture has 8 bits a channel
        {0, {}, trueColour},  // no screen at all
        // Each channel's top bits: red 5, green 6, blue 5.
        {16,
         U32s({0xF800, 0x07E0, 0x001F}),
         {0xD9, 0xAD, 0x7F, 0xDF, 0x00, 0x00, 0, 0, 0x06, 0x11, 0xAC, 0x42, 0x53, 0x74, 0, 0}},
        {15,
         U32s({0x7C00, 0x03E0, 0x001F}),
         {0xF9, 0x56, 0xBF, 0x6F, 0x00, 0x00, 0, 0, 0x86, 0x08, 0x4C, 0x21, 0x33, 0x3A, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::uint32_t offset = 54 + std::uint32_t(c.masks.size());
        const std::uint32_t size = offset + std::uint32_t(c.pixels.size());
        const std::uint16_t bitsPerPixel = c.masks.empty() ? 32 : 16;
        Bytes want = {'B', 'M'};
        for (const Bytes& part :
             {U32s({size, 0, offset, 40, 3, 2}), // reserved; width, then height: bottom row first
              Bytes{1, 0, static_cast<unsigned char>(bitsPerPixel), 0}, // planes, bits
              U32s({c.masks.empty() ? 0u : 3u,                          // BI_RGB or BI_BITFIELDS
                    std::uint32_t(c.pixels.size()), // pixel bytes, padding included
                    0, 0,                           // resolution left unstated
                    0, 0}),                         // colours used, important
              c.masks, c.pixels})
            want.insert(want.end(), part.begin(), part.end());
        EXPECT_EQ(ToBytes(EncodeBmp(SixPixels(), c.depth)), want) << "depth " << c.depth;
    }
}

TEST(EncodeBmp, PadsEveryRowToAMultipleOfFourWithZeros) {
    const struct {
        int width, depth, rowBytes;
    } cases[] = {
        {1, 32, 4}, {2, 32, 8}, {3, 32, 12}, {5, 32, 20},
        {1, 16, 4}, {2, 16, 4}, {3, 16, 8},  {5, 16, 12},
    };
    for (const auto& c : cases) {
        QImage image(c.width, 3, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QByteArray file = EncodeBmp(image, c.depth);
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", depth " << c.depth);
        const int pixelsAt = c.depth == 16 ? 66 : 54;
        ASSERT_EQ(file.size(), pixelsAt + 3 * c.rowBytes);
        EXPECT_EQ(U32At(file, 2), std::uint32_t(file.size()));
        EXPECT_EQ(U32At(file, 34), std::uint32_t(3 * c.rowBytes));
        const int used = c.width * c.depth / 8;
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < c.rowBytes; ++i) {
                const bool pad = i >= used || (c.depth == 32 && i % 4 == 3);
                ASSERT_EQ(file[pixelsAt + row * c.rowBytes + i], pad ? '\0' : '\xFF')
                    << "row " << row << ", byte " << i;
            }
    }
}

TEST(EncodeBmp, TakesAnyImageFormatAndLayout) {
    const QImage reference = SixPixels();
    const QByteArray want = EncodeBmp(reference, 32);

    // RGB32 over memory of our own: rows wider than the picture and a top
    // byte that is not 0xFF, neither of which may reach the file.
    constexpr int kStride = 5;
    std::uint32_t wide[2 * kStride];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kStride; ++x)
            wide[y * kStride + x] =
                x < 3 ? (reference.pixel(x, y) & 0xFFFFFF) | 0x5A000000 : 0x123456;
    const QImage strided(reinterpret_cast<const uchar*>(wide), 3, 2, kStride * 4,
                         QImage::Format_RGB32);

    const struct {
        const char* what;
        QImage image;
    } cases[] = {
        {"RGB888", reference.convertToFormat(QImage::Format_RGB888)},
        {"ARGB32", reference.convertToFormat(QImage::Format_ARGB32)},
        {"ARGB32 premultiplied", reference.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"Indexed8", reference.convertToFormat(QImage::Format_Indexed8)},
        {"RGBA64", reference.convertToFormat(QImage::Format_RGBA64)},
        {"strided RGB32", strided},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.image.convertToFormat(QImage::Format_RGB32), reference) << c.what;
        EXPECT_EQ(EncodeBmp(c.image, 32), want) << c.what;
    }
}

// The file's size fields are 32 bits: a larger picture is refused before a
// byte of it is read, never written with its sizes wrapped.
TEST(EncodeBmp, RefusesAPictureTooLargeForTheFormat) {
    uchar pixel[4] = {};
    const int width = 40000, height = 30000; // 4.8 GB of pixels, none of them there
    const QImage huge(pixel, width, height, qsizetype(width) * 4, QImage::Format_RGB32);
    ASSERT_FALSE(huge.isNull());
    EXPECT_THROW(EncodeBmp(huge, 32), std::length_error);
}

// A picture of the window's size in which no two pixels share a colour and
// every channel takes many values.
const QSize kWindowSize(kClientWidth, kClientHeight);
QImage WindowSizedPicture() {
    QImage image(kWindowSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // An odd multiplier permutes 24-bit numbers, so colours stay distinct.
            const std::uint32_t rgb =
                (std::uint32_t(y * image.width() + x) * 0x9E3779B1u) & 0xFFFFFF;
            image.setPixel(x, y, 0xFF000000 | rgb);
        }
    return image;
}

QByteArray RgbaBytes(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    for (int y = 0; y < rgba.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    return out;
}

enum class Reader { Qt, ImageMagick, Pil };
const char* const kReaderNames[] = {"Qt", "ImageMagick", "Pil"};
void PrintTo(Reader reader, std::ostream* out) { *out << kReaderNames[int(reader)]; }

struct ReadResult {
    std::optional<QByteArray> rgba; // row by row, top down; empty when the reader is missing
    QString note;                   // why it is missing, or what the reader said
};

ReadResult RunReader(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {QByteArray(), program + " did not finish: " + process.errorString()};
    if (process.exitCode() != 0)
        return {QByteArray(),
                program + " failed: " + QString::fromUtf8(process.readAllStandardError())};
    return {process.readAllStandardOutput(), {}};
}

ReadResult Read(Reader reader, const QString& file) {
    switch (reader) {
    case Reader::Qt: {
        const QImage image(file);
        if (image.size() != kWindowSize)
            return {QByteArray(), "Qt read a " + QString::number(image.width()) + " x " +
                                      QString::number(image.height()) + " picture"};
        return {RgbaBytes(image), {}};
    }
    case Reader::ImageMagick: {
        const QString convert = QStandardPaths::findExecutable("convert");
        if (convert.isEmpty())
            return {std::nullopt, "ImageMagick's convert is not installed (package imagemagick)"};
        return RunReader(convert, {file, "-depth", "8", "rgba:-"});
    }
    case Reader::Pil: {
        const QString python = "/usr/bin/python3";
        if (QProcess::execute(python, {"-c", "import PIL"}) != 0)
            return {std::nullopt,
                    "/usr/bin/python3 with PIL is not installed (package python3-pil)"};
        return RunReader(python, {"-c",
                                  "import sys; from PIL import Image; "
                                  "im = Image.open(sys.argv[1]); "
                                  "assert im.size == (int(sys.argv[2]), int(sys.argv[3])); "
                                  "sys.stdout.buffer.write(im.convert('RGBA').tobytes())",
                                  file, QString::number(kWindowSize.width()),
                                  QString::number(kWindowSize.height())});
    }
    }
    return {};
}

class BmpOpensInOtherReaders : public testing::TestWithParam<std::tuple<Reader, int>> {};

// Every pixel must come back exactly, and opaque: a reader that took the
// fourth byte of a 32-bit pixel for alpha would show the picture see-through.
TEST_P(BmpOpensInOtherReaders, WithEveryPixelExact) {
    const auto [reader, depth] = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("picture.bmp");
    const QImage picture = WindowSizedPicture();
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(out.write(EncodeBmp(picture, depth)) > 0 && out.flush());
    out.close();

    const ReadResult read = Read(reader, file);
    if (!read.rgba)
        GTEST_SKIP() << read.note.toStdString();
    ASSERT_TRUE(read.note.isEmpty()) << read.note.toStdString();
    const QByteArray want = RgbaBytes(picture);
    ASSERT_EQ(read.rgba->size(), want.size());
    // Readers widen 16-bit pixels each their own way: compare the bits the
    // file keeps of each channel (alpha must read opaque whatever the depth).
    const auto shift = [depth = depth](qsizetype i) {
        const qsizetype channel = i % 4;
        return channel == 3 || depth > 16 ? 0 : channel == 1 && depth == 16 ? 2 : 3;
    };
    for (qsizetype i = 0; i < want.size(); ++i)
        ASSERT_EQ(quint8(read.rgba->at(i)) >> shift(i), quint8(want[i]) >> shift(i))
            << "pixel (" << i / 4 % kWindowSize.width() << ", " << i / 4 / kWindowSize.width()
            << "), channel "
            << "RGBA"[i % 4];
}

std::string ReaderAndDepth(const testing::TestParamInfo<std::tuple<Reader, int>>& param) {
    const auto [reader, depth] = param.param;
    return std::string(kReaderNames[int(reader)]) + "Depth" + std::to_string(depth);
}

INSTANTIATE_TEST_SUITE_P(Readers, BmpOpensInOtherReaders,
                         testing::Combine(testing::Values(Reader::Qt, Reader::ImageMagick,
                                                          Reader::Pil),
                                          testing::Values(15, 16, 32)),
                         ReaderAndDepth);

} // namespace
