// SPDX-License-Identifier: MIT
// The thirteen tool buttons: where they are, what they look like, the order
// the keyboard visits them in, and what each does to the drawing state.
#include "QtTestMain.h"
#include "platform/TBitBtn.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QFrame>
#include <QPushButton>

#include <memory>

namespace {

constexpr QRgb kFrame = qRgb(255, 0, 128), kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);
const QRgb kSwatches[] = {qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(0, 0, 0),
                          qRgb(255, 0, 0),     qRgb(255, 255, 0),   qRgb(0, 128, 0),
                          qRgb(128, 0, 128),   qRgb(0, 0, 255)};

// The glyphs as the tool strip's design describes them, rows from the top.
QImage Swatch(int colour) { // colour -1: the eight stripes
    QImage g(18, 18, QImage::Format_RGB32);
    g.fill(kFrame);
    for (int y = 1; y <= 16; ++y)
        for (int x = 1; x <= 16; ++x)
            g.setPixel(x, y, kSwatches[colour >= 0 ? colour : (x - 1) / 2]);
    return g;
}

QImage Line(std::initializer_list<std::array<int, 4>> blocks) { // {x0, x1, y0, y1} inclusive
    QImage g(34, 18, QImage::Format_RGB32);
    g.fill(kWhite);
    for (const auto& [x0, x1, y0, y1] : blocks)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                g.setPixel(x, y, kBlack);
    return g;
}

} // namespace

class ToolStripTest : public QObject {
    Q_OBJECT

    WindowFixture w;

    QPushButton* button(const char* name) const { return w.find<QPushButton>(name); }

  private slots:
    void init() { QVERIFY(w.open()); }
    void cleanup() { w.close(); }

    void panel() {
        auto* panel = w.find<QFrame>("Panel1");
        QCOMPARE(panel->geometry(), QRect(0, 0, 49, 313));
        QCOMPARE(panel->frameShadow(), QFrame::Raised);
        QCOMPARE(panel->lineWidth(), 1);
    }

    void buttons_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QImage>("glyph");
        QTest::addColumn<QString>("nextInTabOrder");
        const char* names[] = {"Vit", "Grå", "Svart", "Röd", "Gul", "Grön", "Lila", "Blå"};
        for (int i = 0; i < 8; ++i)
            QTest::newRow(qPrintable(QString("BitBtn%1").arg(14 + i)))
                << i << names[i] << Swatch(i) << QString("BitBtn%1").arg(15 + i);
        QTest::newRow("BitBtn22") << 8 << "Slumpfärg" << Swatch(-1) << "BitBtn23";
        QTest::newRow("BitBtn23") << 9 << "Bredd 1" << Line({{0, 33, 8, 8}}) << "BitBtn24";
        QTest::newRow("BitBtn25") << 10 << "Bredd 5" << Line({{0, 33, 6, 10}}) << "BitBtn26";
        QTest::newRow("BitBtn26") << 11 << "Bredd 9" << Line({{0, 33, 4, 12}}) << "BitBtn14";
        QTest::newRow("BitBtn24")
            << 12 << "Slumpbredd"
            << Line({{0, 33, 8, 8}, {1, 3, 6, 10}, {6, 15, 4, 12}, {19, 28, 5, 11}}) << "BitBtn25";
    }
    void buttons() {
        QFETCH(int, slot);
        QFETCH(QString, tooltip);
        QFETCH(QImage, glyph);
        QFETCH(QString, nextInTabOrder);
        QPushButton* b = button(QTest::currentDataTag());
        QVERIFY(b);
        QCOMPARE(b->parentWidget()->objectName(), QString("Panel1"));
        QCOMPARE(b->geometry(), QRect(0, 24 * slot, 49, 25));
        QVERIFY(b->text().isEmpty());
        QVERIFY(!b->isCheckable()); // no button shows which choice is in force
        QCOMPARE(b->toolTip(), tooltip);
        QCOMPARE(b->accessibleName(), tooltip);

        // The stored picture, pixel for pixel, and the lower-left colour clear on the button.
        QFile file(QString(":/glyphs/%1.bmp").arg(QTest::currentDataTag()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.mid(0, 2), QByteArray("BM"));
        QCOMPARE(int(bytes.at(28)), 24); // bits per pixel
        const QImage stored = QImage::fromData(bytes);
        QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), glyph);
        // On the button: the face, with the glyph's opaque pixels over it,
        // centred, one to one.
        auto* bitBtn = qobject_cast<TBitBtn*>(b);
        QVERIFY(bitBtn);
        const QString resource = bitBtn->glyph();
        bitBtn->setGlyph(QString());
        const QImage face = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        bitBtn->setGlyph(resource);
        QImage expected = face;
        const QPoint at((b->width() - glyph.width()) / 2, (b->height() - glyph.height()) / 2);
        const QRgb clear = glyph.pixel(0, glyph.height() - 1);
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (glyph.pixel(x, y) != clear)
                    expected.setPixel(at + QPoint(x, y), glyph.pixel(x, y));
        QCOMPARE(b->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);

        b->setFocus();
        QTest::keyClick(b, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), nextInTabOrder);
    }

    void effects_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<TColor>("color");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("randomColor");
        QTest::addColumn<bool>("randomWidth");
        // Each row starts from red, width 5, both random modes on.
        QTest::newRow("white") << QStringList{"BitBtn14"} << clWhite << 5 << false << true;
        QTest::newRow("gray") << QStringList{"BitBtn15"} << clGray << 5 << false << true;
        QTest::newRow("black") << QStringList{"BitBtn16"} << clBlack << 5 << false << true;
        QTest::newRow("red") << QStringList{"BitBtn17"} << clRed << 5 << false << true;
        QTest::newRow("yellow") << QStringList{"BitBtn18"} << clYellow << 5 << false << true;
        QTest::newRow("green") << QStringList{"BitBtn19"} << clGreen << 5 << false << true;
        QTest::newRow("purple") << QStringList{"BitBtn20"} << clPurple << 5 << false << true;
        QTest::newRow("blue") << QStringList{"BitBtn21"} << clBlue << 5 << false << true;
        QTest::newRow("width 1") << QStringList{"BitBtn23"} << clRed << 1 << true << false;
        QTest::newRow("width 5") << QStringList{"BitBtn25"} << clRed << 5 << true << false;
        QTest::newRow("width 9") << QStringList{"BitBtn26"} << clRed << 9 << true << false;
        QTest::newRow("random colour keeps the colour")
            << QStringList{"BitBtn16", "BitBtn22"} << clBlack << 5 << true << true;
        QTest::newRow("random width keeps the width")
            << QStringList{"BitBtn26", "BitBtn24"} << clRed << 9 << true << true;
        QTest::newRow("random colour, then black")
            << QStringList{"BitBtn22", "BitBtn16"} << clBlack << 5 << false << true;
        QTest::newRow("random colour, then width 5")
            << QStringList{"BitBtn16", "BitBtn22", "BitBtn25"} << clBlack << 5 << true << false;
        QTest::newRow("random colour twice is no toggle")
            << QStringList{"BitBtn16", "BitBtn22", "BitBtn22"} << clBlack << 5 << true << true;
    }
    void effects() {
        QFETCH(QStringList, clicks);
        QFETCH(TColor, color);
        QFETCH(int, width);
        QFETCH(bool, randomColor);
        QFETCH(bool, randomWidth);
        DrawingState& state = w.state();
        state.CurrentColor = clRed, state.CurrentWidth = 5;
        state.RandomColorMode = state.RandomWidthMode = true;
        for (const QString& name : clicks)
            w.click(qPrintable(name));
        QCOMPARE(state.CurrentColor, color);
        QCOMPARE(state.CurrentWidth, width);
        QCOMPARE(state.RandomColorMode, randomColor);
        QCOMPARE(state.RandomWidthMode, randomWidth);
        QVERIFY(!state.Drawing);
        QCOMPARE(state.Random.RandomState, 0u); // buttons draw nothing
        QCOMPARE(w.picture(), WindowFixture::blank());
    }

    void spaceAndEnterClickTheFocusedButton() {
        button("BitBtn17")->setFocus();
        QTest::keyClick(button("BitBtn17"), Qt::Key_Space);
        QCOMPARE(w.state().CurrentColor, clRed);
        button("BitBtn26")->setFocus();
        QTest::keyClick(button("BitBtn26"), Qt::Key_Return);
        QCOMPARE(w.state().CurrentWidth, 9);
        button("BitBtn21")->setFocus();
        QTest::keyClick(button("BitBtn21"), Qt::Key_Enter);
        QCOMPARE(w.state().CurrentColor, clBlue);
    }
};

PLUMERO_QTEST_MAIN(ToolStripTest)
#include "ToolStripTest.moc"
