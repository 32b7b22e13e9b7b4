// SPDX-License-Identifier: MIT
#include "TBitmap.h"

#include "BmpWriter.h"
#include "NativePath.h"
#include "SaveFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cassert>
#include <utility>

int BmpDepthForDisplay(int depth) { return depth == 16 || depth == 15 ? depth : 32; }

int DisplayBmpDepth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return BmpDepthForDisplay(screen ? screen->depth() : 0);
}

TBitmap::TBitmap(int depth) : depth_(depth) {
    assert(depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }

void TBitmap::SetHeight(int height) { Resize(width_, height); }

void TBitmap::Resize(int width, int height) {
    width_ = std::max(width, 0), height_ = std::max(height, 0);
    QImage resized(width_, height_, QImage::Format_RGB32);
    if (!resized.isNull()) {
        resized.fill(Qt::white);
        if (!image_.isNull())
            QPainter(&resized).drawImage(0, 0, image_);
    }
    image_ = std::move(resized);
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

void TBitmap::SaveToFile(const QString& fileName) const { SaveToFile(EncodeNativeName(fileName)); }
