#include "platform/PixelCanvas.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr TRect kArea{49, 0, 536, 313};

TEST(PixelCanvas, StartsLikeANewWindow) {
    PixelCanvas canvas(536, 313, kArea);
    EXPECT_EQ(canvas.PenColor(), clBlack);
    EXPECT_EQ(canvas.PenWidth(), 1);
    EXPECT_EQ(canvas.PenPos(), QPoint(0, 0));
    EXPECT_EQ(canvas.Image().size(), QSize(536, 313));
    EXPECT_EQ(canvas.Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(canvas.Image().pixel(300, 200), qRgb(255, 255, 255));
}

TEST(PixelCanvas, DrawsInThePenColourAndMovesThePen) {
    PixelCanvas canvas(536, 313, kArea);
    canvas.SetPenColor(clPurple);
    canvas.MoveTo(100, 50);
    EXPECT_EQ(canvas.LineTo(104, 50), (TRect{100, 50, 104, 51}));
    EXPECT_EQ(canvas.PenPos(), QPoint(104, 50));
    EXPECT_EQ(canvas.Image().pixel(100, 50), qRgb(128, 0, 128));
    EXPECT_EQ(canvas.Image().pixel(104, 50), qRgb(255, 255, 255)); // the end is the next start

    canvas.SetPenColor(0x3345AB); // red 171, green 69, blue 51
    canvas.LineTo(104, 60);
    EXPECT_EQ(canvas.Image().pixel(104, 50), qRgb(171, 69, 51));
}

TEST(PixelCanvas, NegativeWidthIsIgnored) {
    PixelCanvas canvas(536, 313, kArea);
    canvas.SetPenWidth(9);
    canvas.SetPenWidth(-3);
    EXPECT_EQ(canvas.PenWidth(), 9);
    canvas.SetPenWidth(0);
    EXPECT_EQ(canvas.PenWidth(), 0);
}

TEST(PixelCanvas, NeverPaintsTheToolStrip) {
    PixelCanvas canvas(536, 313, kArea);
    canvas.SetPenWidth(9);
    canvas.MoveTo(INT_MIN, 100);
    const TRect touched = canvas.LineTo(INT_MAX, 100);
    EXPECT_EQ(touched, (TRect{49, 96, 536, 105}));
    for (int y = 0; y < 313; ++y)
        for (int x = 0; x < 49; ++x)
            ASSERT_EQ(canvas.Image().pixel(x, y), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.PenPos(), QPoint(INT_MAX, 100));
}

TEST(PixelCanvas, FillWipesPixelsAndKeepsThePen) {
    PixelCanvas canvas(536, 313, kArea);
    canvas.SetPenColor(clRed);
    canvas.SetPenWidth(5);
    canvas.MoveTo(60, 60);
    canvas.LineTo(200, 100);
    canvas.Fill(clWhite);
    EXPECT_TRUE(canvas.Image() == PixelCanvas(536, 313, kArea).Image());
    EXPECT_EQ(canvas.PenColor(), clRed);
    EXPECT_EQ(canvas.PenWidth(), 5);
    EXPECT_EQ(canvas.PenPos(), QPoint(200, 100));
}

} // namespace
