// SPDX-License-Identifier: MIT
// The window-sized picture written to a BMP file: our writer, and the whole
// save as the menu does it, against Qt's BMP writer on the same image. Ours
// write 32 bits a pixel, as a save from a true-colour display does; Qt's
// writer 24, as it does for an opaque image.
#include "InProcess.h"
#include "platform/BmpWriter.h"
#include "platform/TBitmap.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const TBitmap& Picture() {
    static const TBitmap picture = [] {
        TBitmap bitmap(24); // a true-colour display
        bitmap.SetWidth(536);
        bitmap.SetHeight(313);
        return bitmap;
    }();
    return picture;
}

QString PathIn(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("picture.bmp")); }

} // namespace

// Encoding and one plain write, as Qt's writer does it: no temporary file.
void SaveEncodeAndWrite(benchmark::State& state) {
    const QTemporaryDir dir;
    for (auto _ : state) {
        QFile file(PathIn(dir));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(EncodeBmp(Picture().Image(), Picture().Depth())) < 0)
            state.SkipWithError("cannot write");
    }
}

// What Spara does once the name is chosen: a temporary file, committed to
// disk, then renamed over the old one.
void SaveToFile(benchmark::State& state) {
    const QTemporaryDir dir;
    for (auto _ : state)
        Picture().SaveToFile(QFile::encodeName(PathIn(dir)));
}

void SaveQImage(benchmark::State& state) {
    const QTemporaryDir dir;
    for (auto _ : state)
        if (!Picture().Image().save(PathIn(dir), "BMP"))
            state.SkipWithError("cannot write");
}
