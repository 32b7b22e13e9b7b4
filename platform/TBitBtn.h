// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>

// A push button that shows a glyph: a small bitmap, centred, whose pixels
// of the colour of its lower-left pixel are transparent. The glyph is pixel
// art, so on a scaled display it is enlarged by repeating pixels, never
// smoothed, and drawn at whole device pixels: at a whole scale each glyph
// pixel becomes an exact square block, and at any scale no colour appears
// that the glyph does not hold. Disabled, it takes the style's disabled look.
class TBitBtn : public QPushButton {
    Q_OBJECT

  public:
    explicit TBitBtn(QWidget* parent = nullptr);

    // A resource or file name of the glyph's bitmap (a BMP file); one that
    // cannot be loaded is reported as a critical message and leaves the
    // button bare. An empty name takes the glyph away.
    const QString& glyph() const { return glyphName_; }
    void setGlyph(const QString& fileName);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QPixmap& Scaled(qreal scale) const;

    QString glyphName_;
    QImage glyph_;
    mutable QPixmap scaled_; // the glyph at the last scale drawn
    mutable qreal scaledFor_ = 0;
};
