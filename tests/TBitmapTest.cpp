// SPDX-License-Identifier: MIT
#include "platform/TBitmap.h"

#include <QCoreApplication>
#include <QFrame>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(TBitmap, IsAWhitePictureOnceBothSidesAreSet) {
    for (const bool heightFirst : {true, false}) {
        TBitmap picture;
        if (heightFirst)
            picture.SetHeight(5), picture.SetWidth(7);
        else
            picture.SetWidth(7), picture.SetHeight(5);
        SCOPED_TRACE(heightFirst ? "height first" : "width first");
        EXPECT_EQ(picture.Width(), 7);
        EXPECT_EQ(picture.Height(), 5);
        const QImage& image = picture.Image();
        ASSERT_EQ(image.size(), QSize(7, 5));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.devicePixelRatio(), 1.0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << ", " << y;
    }
}

// Paints single pixels, so any scaling on the way shows.
class Checker : public QWidget {
  public:
    using QWidget::QWidget;

    static QRgb Pixel(int x, int y) { return (x + y) % 2 ? qRgb(250, 200, 0) : qRgb(0, 40, 90); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QImage tile(width(), height(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                tile.setPixel(x, y, Pixel(x, y));
        QPainter(this).drawImage(0, 0, tile);
    }
};

// A 20 x 12 window: a teal background, a purple frame and a checker as children.
struct SampleWindow {
    static constexpr QRgb kBackground = qRgb(0, 128, 128), kFrame = qRgb(128, 0, 128);
    static constexpr QRect kFrameRect{5, 3, 6, 4}, kCheckerRect{13, 6, 5, 4};

    QWidget window;
    QFrame* frame = new QFrame(&window);
    Checker* checker = new Checker(&window);

    SampleWindow() {
        window.resize(20, 12);
        Fill(window, kBackground);
        Fill(*frame, kFrame);
        frame->setGeometry(kFrameRect);
        checker->setGeometry(kCheckerRect);
    }
    static void Fill(QWidget& w, QRgb colour) {
        QPalette palette = w.palette();
        palette.setColor(QPalette::Window, colour);
        w.setPalette(palette);
        w.setAutoFillBackground(true);
    }
    static QRgb Pixel(int x, int y) {
        if (kCheckerRect.contains(x, y))
            return Checker::Pixel(x - kCheckerRect.x(), y - kCheckerRect.y());
        return kFrameRect.contains(x, y) ? kFrame : kBackground;
    }
};

// Copies parts of the sample window into a white picture and checks every
// pixel, inside the destination and out.
void ExpectCopiesPixelForPixel() {
    const struct {
        QRect dest, source;
        QSize picture;
    } cases[] = {
        {{0, 0, 20, 12}, {0, 0, 20, 12}, {20, 12}}, // the whole window, as a save does
        {{3, 2, 12, 8}, {4, 2, 12, 8}, {24, 16}},   // a part, moved
        {{1, 1, 5, 5}, {0, 0, 20, 12}, {8, 8}},     // a smaller destination crops
    };
    for (const auto& c : cases) {
        SampleWindow sample;
        TBitmap picture;
        picture.SetWidth(c.picture.width());
        picture.SetHeight(c.picture.height());
        picture.CopyRect(c.dest, sample.window, c.source);

        const QImage& image = picture.Image();
        SCOPED_TRACE(testing::Message() << "from (" << c.source.x() << ", " << c.source.y()
                                        << ") to (" << c.dest.x() << ", " << c.dest.y() << ")");
        ASSERT_EQ(image.size(), c.picture);
        EXPECT_EQ(image.devicePixelRatio(), 1.0);
        const QPoint shift = c.source.topLeft() - c.dest.topLeft();
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = c.dest.contains(x, y)
                                      ? SampleWindow::Pixel(x + shift.x(), y + shift.y())
                                      : qRgb(255, 255, 255);
                if (image.pixel(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << image.pixel(x, y) << ", not " << want;
            }
    }
}

TEST(TBitmapCopyRect, RendersTheWindowAndItsChildrenPixelForPixel) { ExpectCopiesPixelForPixel(); }

TEST(TBitmapCopyRect, StaysOnePixelPerPixelOnADoubledDisplay) {
    // The display's scale is fixed when the application starts, so this test
    // runs again in a process of its own with the scale doubled.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != "2") {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", "2");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                    output.contains("[  PASSED  ] 1 test"))
            << output.toStdString();
        return;
    }
    SampleWindow sample;
    ASSERT_EQ(sample.window.devicePixelRatio(), 2.0);
    ExpectCopiesPixelForPixel();
}

} // namespace
