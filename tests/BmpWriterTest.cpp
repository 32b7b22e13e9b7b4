#include "platform/BmpWriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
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

TEST(EncodeBmp, WritesHeadersAndPixelsByteForByte) {
    const Bytes header = {
        'B', 'M', 78, 0, 0, 0, // file size
        0,   0,   0,  0,       // reserved
        54,  0,   0,  0,       // pixels start here
        40,  0,   0,  0,       // BITMAPINFOHEADER
        3,   0,   0,  0,       // width
        2,   0,   0,  0,       // height, positive: bottom row first
        1,   0,                // planes
    };
    const Bytes rest = {
        0,  0, 0, 0,             // BI_RGB
        24, 0, 0, 0,             // pixel bytes, padding included
        0,  0, 0, 0, 0, 0, 0, 0, // resolution left unstated
        0,  0, 0, 0, 0, 0, 0, 0, // colours used, important
    };
    const struct {
        int bitsPerPixel;
        Bytes pixels;
    } cases[] = {
        {24, {0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0, 0,
              0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0}},
        {32, {0xCC, 0xBB, 0xAA, 0, 0xFF, 0xEE, 0xDD, 0, 0x03, 0x02, 0x01, 0,
              0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0, 0x99, 0x88, 0x77, 0}},
    };
    for (const auto& c : cases) {
        Bytes want = header;
        want.insert(want.end(), {static_cast<unsigned char>(c.bitsPerPixel), 0});
        want.insert(want.end(), rest.begin(), rest.end());
        want.insert(want.end(), c.pixels.begin(), c.pixels.end());
        EXPECT_EQ(ToBytes(EncodeBmp(SixPixels(), c.bitsPerPixel)), want)
            << c.bitsPerPixel << " bits";
    }
}

TEST(EncodeBmp, PadsEveryRowToAMultipleOfFourWithZeros) {
    const struct {
        int width, bitsPerPixel, rowBytes;
    } cases[] = {
        {1, 24, 4}, {2, 24, 8}, {3, 24, 12}, {4, 24, 12}, {5, 24, 16},
        {1, 32, 4}, {2, 32, 8}, {3, 32, 12}, {5, 32, 20},
    };
    for (const auto& c : cases) {
        QImage image(c.width, 3, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QByteArray file = EncodeBmp(image, c.bitsPerPixel);
        SCOPED_TRACE(testing::Message()
                     << "width " << c.width << ", " << c.bitsPerPixel << " bits");
        ASSERT_EQ(file.size(), 54 + 3 * c.rowBytes);
        EXPECT_EQ(U32At(file, 2), std::uint32_t(file.size()));
        EXPECT_EQ(U32At(file, 34), std::uint32_t(3 * c.rowBytes));
        const int used = c.width * c.bitsPerPixel / 8;
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < c.rowBytes; ++i) {
                const bool pad = i >= used || (c.bitsPerPixel == 32 && i % 4 == 3);
                ASSERT_EQ(file[54 + row * c.rowBytes + i], pad ? '\0' : '\xFF')
                    << "row " << row << ", byte " << i;
            }
    }
}

TEST(EncodeBmp, TakesAnyImageFormatAndLayout) {
    const QImage reference = SixPixels();
    const QByteArray want = EncodeBmp(reference, 24);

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
        EXPECT_EQ(EncodeBmp(c.image, 24), want) << c.what;
    }
}

// A picture of the window's size in which no two pixels share a colour and
// every channel takes many values.
QImage WindowSizedPicture() {
    QImage image(536, 313, QImage::Format_RGB32);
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
        if (image.size() != QSize(536, 313))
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
                                  "im = Image.open(sys.argv[1]); assert im.size == (536, 313); "
                                  "sys.stdout.buffer.write(im.convert('RGBA').tobytes())",
                                  file});
    }
    }
    return {};
}

class BmpOpensInOtherReaders : public testing::TestWithParam<std::tuple<Reader, int>> {};

// Every pixel must come back exactly, and opaque: a reader that took the
// fourth byte of a 32-bit pixel for alpha would show the picture see-through.
TEST_P(BmpOpensInOtherReaders, WithEveryPixelExact) {
    const auto [reader, bitsPerPixel] = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("picture.bmp");
    const QImage picture = WindowSizedPicture();
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(out.write(EncodeBmp(picture, bitsPerPixel)) > 0 && out.flush());
    out.close();

    const ReadResult read = Read(reader, file);
    if (!read.rgba)
        GTEST_SKIP() << read.note.toStdString();
    ASSERT_TRUE(read.note.isEmpty()) << read.note.toStdString();
    const QByteArray want = RgbaBytes(picture);
    ASSERT_EQ(read.rgba->size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        ASSERT_EQ(read.rgba->at(i), want[i])
            << "pixel (" << i / 4 % 536 << ", " << i / 4 / 536 << "), channel "
            << "RGBA"[i % 4];
}

std::string ReaderAndDepth(const testing::TestParamInfo<std::tuple<Reader, int>>& param) {
    const auto [reader, bitsPerPixel] = param.param;
    return kReaderNames[int(reader)] + std::to_string(bitsPerPixel) + "Bits";
}

INSTANTIATE_TEST_SUITE_P(Readers, BmpOpensInOtherReaders,
                         testing::Combine(testing::Values(Reader::Qt, Reader::ImageMagick,
                                                          Reader::Pil),
                                          testing::Values(24, 32)),
                         ReaderAndDepth);

} // namespace
