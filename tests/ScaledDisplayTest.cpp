// SPDX-License-Identifier: MIT
// On a display scaled by 2 the window keeps its logical size, the canvas its
// 536 x 313 pixels, and each canvas pixel shows as a sharp 2 x 2 block.
#include "QtTestMain.h"
#include "support/WindowFixture.h"

#include <QTemporaryDir>

class ScaledDisplayTest : public QObject {
    Q_OBJECT

    WindowFixture w;

  private slots:
    void init() { QVERIFY(w.open()); }
    void cleanup() { w.close(); }

    void pixelsStaySharp() {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        QCOMPARE(w.client()->size(), QSize(536, 313));

        w.state().ChooseWidth(5);
        w.drag({{100, 100}, {101, 100}, {300, 220}});
        const QImage canvas = w.picture();
        QCOMPARE(canvas.size(), QSize(536, 313));
        QCOMPARE(canvas.pixel(200, 160), qRgb(0, 0, 0));

        const QImage shown = w.shown();
        QCOMPARE(shown.size(), QSize(1072, 626));
        for (int y = 0; y < 313; ++y)
            for (int x = 49; x < 536; ++x) {
                const QRgb want = canvas.pixel(x, y);
                for (int d = 0; d < 4; ++d)
                    if (shown.pixel(2 * x + d % 2, 2 * y + d / 2) != want)
                        QFAIL(
                            qPrintable(QString("canvas pixel (%1, %2) is blurred").arg(x).arg(y)));
            }

        // A saved picture has the window's logical size, pixel for pixel.
        QTemporaryDir dir;
        TSaveDialog::SetAnswerer([&](const TSaveDialog&) { return dir.filePath("scaled.bmp"); });
        w.choose("Spara1");
        TSaveDialog::SetAnswerer({});
        const QImage saved =
            QImage(dir.filePath("scaled.bmp")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), QSize(536, 313));
        QCOMPARE(saved.copy(49, 0, 487, 313), canvas.copy(49, 0, 487, 313));
    }
};

PLUMERO_QTEST_MAIN(ScaledDisplayTest)
#include "ScaledDisplayTest.moc"
