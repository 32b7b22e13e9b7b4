// SPDX-License-Identifier: MIT
#include "TBitBtn.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace {

// `image` at `size` by taking, for every pixel, the pixel under its centre.
QImage NearestScaled(const QImage& image, const QSize& size) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    if (size == source.size() || size.isEmpty())
        return source;
    QImage out(size, QImage::Format_ARGB32);
    const qint64 sw = source.width(), sh = source.height(), dw = size.width(), dh = size.height();
    for (int y = 0; y < dh; ++y) {
        const auto* from =
            reinterpret_cast<const QRgb*>(source.constScanLine(int((2 * y + 1) * sh / (2 * dh))));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < dw; ++x)
            to[x] = from[(2 * x + 1) * sw / (2 * dw)];
    }
    return out;
}

} // namespace

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {}

void TBitBtn::setGlyph(const QString& fileName) {
    glyphName_ = fileName;
    QImage image;
    if (!fileName.isEmpty()) {
        // Saying the format spares the reader probing every image format there is.
        image = QImage(fileName, "BMP").convertToFormat(QImage::Format_ARGB32);
        // The program's glyphs are built in from the tool table, so this is
        // a broken build or a wrong name: the button still works, and says
        // why it shows no picture.
        if (image.isNull())
            qCritical("%s: cannot load the glyph %s", qPrintable(objectName()),
                      qPrintable(fileName));
    }
    if (!image.isNull()) {
        const QRgb clear = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (row[x] == clear)
                    row[x] = 0;
        }
    }
    glyph_ = std::move(image);
    scaledFor_ = 0;
    update();
}

const QPixmap& TBitBtn::Scaled(qreal scale) const {
    if (scale != scaledFor_) {
        const QSize size(qRound(glyph_.width() * scale), qRound(glyph_.height() * scale));
        scaled_ = QPixmap::fromImage(NearestScaled(glyph_, size));
        scaledFor_ = scale;
    }
    return scaled_;
}

void TBitBtn::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButton, option); // the face, no label
    if (glyph_.isNull())
        return;

    // Where the style would put an icon of the glyph's size: centred in the
    // contents, shifted while pressed.
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    QPoint at(contents.x() + (contents.width() - glyph_.width()) / 2,
              contents.y() + (contents.height() - glyph_.height()) / 2);
    if (option.state & (QStyle::State_On | QStyle::State_Sunken))
        at += QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                     style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));

    // Drawn in device pixels, one to one, at a whole device pixel.
    const qreal scale = devicePixelRatioF();
    QPixmap pixmap = Scaled(scale);
    if (!isEnabled())
        pixmap = style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
    painter.scale(1 / scale, 1 / scale);
    painter.drawPixmap(QPoint(qRound(at.x() * scale), qRound(at.y() * scale)), pixmap);
}
