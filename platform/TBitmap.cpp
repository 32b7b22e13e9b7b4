// SPDX-License-Identifier: MIT
#include "TBitmap.h"

#include "BmpWriter.h"
#include "files/SaveFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

int DisplayDepth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }

void TBitmap::SetHeight(int height) { Resize(width_, height); }

void TBitmap::Resize(int width, int height) {
    width_ = std::max(width, 0), height_ = std::max(height, 0);
    image_ = QImage(width_, height_, QImage::Format_RGB32);
    if (!image_.isNull())
        image_.fill(Qt::white);
}

void TBitmap::CopyRect(const QRect& dest, QWidget& source, const QRect& sourceRect) {
    // Rendering straight into our image, whose pixel ratio is 1, paints the
    // widget at its logical size; a grab of the screen would be twice as big
    // on a doubled display.
    const QRect from(sourceRect.topLeft(), sourceRect.size().boundedTo(dest.size()));
    // An empty region would mean the whole widget to render().
    if (from.isEmpty() || image_.isNull())
        return;
    source.render(&image_, dest.topLeft(), QRegion(from));
}

void TBitmap::SaveToFile(const QByteArray& fileName) const {
    SaveFile(fileName, EncodeBmp(image_, depth_));
}
