// SPDX-License-Identifier: MIT
#include "pixels/PixelCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr TRect kArea{49, 0, 536, 313};
constexpr Pixel32 kWhite = 0xFFFFFFFF;

// A canvas as the window has it, with every damage report kept.
struct Recorded {
    PixelCanvas canvas{536, 313, kArea};
    std::vector<TRect> damage;
    Recorded() {
        canvas.OnDamage([this](const TRect& r) { damage.push_back(r); });
    }
    bool AllWhite() const {
        return std::ranges::all_of(canvas.Pixels(), [](Pixel32 p) { return p == kWhite; });
    }
};

TEST(PixelCanvas, StartsLikeANewWindow) {
    const Recorded r;
    EXPECT_EQ(r.canvas.PenColor(), clBlack);
    EXPECT_EQ(r.canvas.PenWidth(), 1);
    EXPECT_EQ(r.canvas.PenPos(), (TPoint{0, 0}));
    EXPECT_EQ(r.canvas.Pixels().size(), 536u * 313u);
    EXPECT_TRUE(r.AllWhite());
}

TEST(PixelCanvas, DrawsInThePenColourMovesThePenAndReportsWhatItWrote) {
    Recorded r;
    r.canvas.SetPenColor(clPurple);
    r.canvas.MoveTo(100, 50);
    r.canvas.LineTo(104, 50);
    EXPECT_EQ(r.canvas.PenPos(), (TPoint{104, 50}));
    EXPECT_EQ(r.canvas.At(100, 50), 0xFF800080); // as a 32-bit RGB image row holds it
    EXPECT_EQ(r.canvas.At(104, 50), kWhite);     // the end is the next start

    r.canvas.SetPenColor(0x3345AB); // red 171, green 69, blue 51
    r.canvas.LineTo(104, 60);
    EXPECT_EQ(r.canvas.At(104, 50), 0xFFAB4533);
    EXPECT_EQ(r.damage, (std::vector<TRect>{{100, 50, 104, 51}, {104, 50, 105, 60}}));

    // Moves, pen changes and lines that write nothing are not reported.
    r.canvas.MoveTo(10, 10);
    r.canvas.LineTo(20, 20); // over the tool strip only
    r.canvas.LineTo(20, 20); // no length
    r.canvas.SetPenWidth(9);
    EXPECT_EQ(r.damage.size(), 2u);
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
    Recorded r;
    r.canvas.SetPenWidth(9);
    r.canvas.MoveTo(INT_MIN, 100);
    r.canvas.LineTo(INT_MAX, 100);
    EXPECT_EQ(r.damage, (std::vector<TRect>{{49, 96, 536, 105}}));
    for (int y = 0; y < 313; ++y)
        for (int x = 0; x < 49; ++x)
            ASSERT_EQ(r.canvas.At(x, y), kWhite);
    EXPECT_EQ(r.canvas.PenPos(), (TPoint{INT_MAX, 100}));
}

TEST(PixelCanvas, FillWipesEveryPixelReportsItAllAndKeepsThePen) {
    Recorded r;
    r.canvas.SetPenColor(clRed);
    r.canvas.SetPenWidth(5);
    r.canvas.MoveTo(60, 60);
    r.canvas.LineTo(200, 100);
    r.damage.clear();
    r.canvas.Fill(clWhite);
    EXPECT_TRUE(r.AllWhite());
    EXPECT_EQ(r.damage, (std::vector<TRect>{{0, 0, 536, 313}}));
    EXPECT_EQ(r.canvas.PenColor(), clRed);
    EXPECT_EQ(r.canvas.PenWidth(), 5);
    EXPECT_EQ(r.canvas.PenPos(), (TPoint{200, 100}));
}

} // namespace
