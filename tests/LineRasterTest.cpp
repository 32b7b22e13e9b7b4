// SPDX-License-Identifier: MIT
#include "pixels/LineRaster.h"
#include "support/LineRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

// Boxes in failure messages by their edges.
static void PrintTo(const TRect& r, std::ostream* os) {
    *os << "{" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "}";
}

namespace {

__extension__ using i128 = __int128;

constexpr std::uint32_t kPaper = 0xFFFFFFFF, kInk = 0xFF000000, kGuard = 0xFFFF00FF;

// A buffer with a guard band around the clip rectangle: anything written
// outside the clip shows up as a changed guard pixel.
struct Sheet {
    int width, height;
    TRect clip;
    std::vector<std::uint32_t> px;

    Sheet(int w, int h, TRect c) : width(w), height(h), clip(c), px(std::size_t(w) * h, kGuard) {
        for (int y = c.Top; y < c.Bottom; ++y)
            for (int x = c.Left; x < c.Right; ++x)
                at(x, y) = kPaper;
    }
    std::uint32_t& at(int x, int y) { return px[std::size_t(y) * width + x]; }
    bool inClip(i128 x, i128 y) const {
        return x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
    }
    TRect draw(i128 x0, i128 y0, i128 x1, i128 y1, int w) {
        return RasterLine({px.data(), width, clip}, int(x0), int(y0), int(x1), int(y1), w, kInk);
    }
    // The bounding box of the ink, as RasterLine reports what it wrote.
    TRect inked() const {
        TRect box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (px[std::size_t(y) * width + x] == kInk)
                    box = box.IsEmpty()
                              ? TRect{x, y, x + 1, y + 1}
                              : TRect{std::min(box.Left, x), std::min(box.Top, y),
                                      std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
        return box;
    }
    // Every pixel of the sheet must equal what `expected` says.
    template <class F> void expectPixels(F expected, const char* what) {
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t want = !inClip(x, y) ? kGuard : expected(x, y) ? kInk : kPaper;
                if (at(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is "
                                  << (at(x, y) == kInk ? "ink" : "not ink");
            }
    }
};

constexpr TRect kBox{0, 0, 64, 64};

TEST(LineRaster, ThinLinesFollowTheRuleInEveryDirection) {
    for (const auto& [sx, sy] : {std::pair{32, 32}, std::pair{31, 30}})
        for (int dy = -20; dy <= 20; ++dy)
            for (int dx = -20; dx <= 20; ++dx)
                for (int w : {0, 1}) {
                    SCOPED_TRACE(testing::Message()
                                 << "to (" << dx << ", " << dy << ") width " << w);
                    Sheet s(64, 64, kBox);
                    const TRect r = s.draw(sx, sy, sx + dx, sy + dy, w);
                    const LineRule rule(sx, sy, sx + dx, sy + dy, w);
                    s.expectPixels([&](int x, int y) { return rule.Covers(x, y); }, "thin line");
                    EXPECT_EQ(r, s.inked());
                }
}

TEST(LineRaster, ThinLineTiesGoUpOrLeft) {
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {10, 10, 14, 12, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}}, // half-way at x 11 and 13
        {14, 12, 10, 10, {{14, 12}, {13, 11}, {12, 11}, {11, 10}}},
        {10, 10, 12, 14, {{10, 10}, {10, 11}, {11, 12}, {11, 13}}},
        {12, 14, 10, 10, {{12, 14}, {11, 13}, {11, 12}, {10, 11}}},
        {10, 10, 13, 13, {{10, 10}, {11, 11}, {12, 12}}}, // diagonal: no ties
    };
    for (const Case& c : cases) {
        Sheet s(32, 32, {0, 0, 32, 32});
        s.draw(c.x0, c.y0, c.x1, c.y1, 1);
        s.expectPixels(
            [&](int x, int y) {
                for (auto p : c.pixels)
                    if (p == std::pair{x, y})
                        return true;
                return false;
            },
            "tie rule");
    }
}

TEST(LineRaster, WideLinesFollowTheRuleInEveryDirection) {
    for (int w : {2, 3, 4, 5, 8, 9, 16})
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx) {
                Sheet s(64, 64, kBox);
                const TRect r = s.draw(32, 32, 32 + dx, 32 + dy, w);
                SCOPED_TRACE(testing::Message() << "to (" << dx << ", " << dy << ") width " << w);
                const LineRule rule(32, 32, 32 + dx, 32 + dy, w);
                s.expectPixels([&](int x, int y) { return rule.Covers(x, y); }, "round line");
                EXPECT_EQ(r, s.inked());
            }
}

// Widths 1 to 9 through the real raster, measured across the middle of the
// line and by the box of everything it drew:
// - a level or upright line covers exactly w rows or columns, an even
//   width's extra one going up or left (width 2 at y = 100: rows 99 and 100;
//   width 8: rows 96 to 103), and reaches as far beyond each end;
// - a 45-degree line is w wide across its direction: on a row it covers the
//   pixels whose centres lie less than w/2 from its centre line (k pixels
//   along the row is k/sqrt(2) from it: 2 k^2 < w^2), and its box is its
//   ends' box grown by exactly w rows and w columns.
// Width 1 is the one-pixel rule: one row, the end pixel left to the next
// segment.
TEST(LineRaster, EveryWidthIsExactlyThatWide) {
    const struct {
        const char* name;
        int x0, y0, x1, y1;
    } shapes[] = {
        {"level", 30, 100, 90, 100},          {"level, leftwards", 90, 100, 30, 100},
        {"upright", 60, 70, 60, 130},         {"upright, upwards", 60, 130, 60, 70},
        {"45 degrees down", 30, 70, 90, 130}, {"45 degrees up", 30, 130, 90, 70},
    };
    for (int w = 1; w <= 9; ++w)
        for (const auto& [name, x0, y0, x1, y1] : shapes) {
            SCOPED_TRACE(testing::Message() << name << ", width " << w);
            Sheet s(128, 200, {0, 0, 128, 200});
            const TRect reported = s.draw(x0, y0, x1, y1, w);
            const int before = w / 2, after = (w - 1) / 2; // before + 1 + after == w

            // Across the middle: a column of a level line, a row of the others.
            const bool level = y0 == y1, upright = x0 == x1;
            const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            std::vector<int> across, expected;
            for (int k = -12; k <= 12; ++k) {
                if (s.at(level ? mx : mx + k, level ? my + k : my) == kInk)
                    across.push_back(k);
                if (level || upright ? -before <= k && k <= after : 2 * k * k < w * w)
                    expected.push_back(k);
            }
            EXPECT_EQ(across, expected) << "across the middle";

            // The box of everything drawn.
            TRect box{std::min(x0, x1) - before, std::min(y0, y1) - before,
                      std::max(x0, x1) + after + 1, std::max(y0, y1) + after + 1};
            if (w == 1) { // from the start pixel to the one before the end
                const int ex = x1 - (x1 > x0) + (x1 < x0), ey = y1 - (y1 > y0) + (y1 < y0);
                box = {std::min(x0, ex), std::min(y0, ey), std::max(x0, ex) + 1,
                       std::max(y0, ey) + 1};
            }
            EXPECT_EQ(s.inked(), box) << "the box drawn";
            EXPECT_EQ(reported, box) << "the box reported";
        }
}

// Centres exactly w/2 from the segment: drawn where the edge faces up, or
// straight left, never where it faces down or right; on the sides of a
// slanted line (only a whole-number length puts centres there) as on the
// round ends. Held through the raster and the reference rule alike, the
// segment drawn both ways.
TEST(LineRaster, CentresOnTheEdgeAreDrawnWhereItFacesUpOrLeft) {
    const struct {
        int x0, y0, x1, y1, w, x, y;
        bool drawn;
    } cases[] = {
        // Slanted 3:4, length 5: centres 1 from the line on both sides.
        {20, 20, 23, 24, 2, 22, 21, true},  // faces up and right
        {20, 20, 23, 24, 2, 21, 23, false}, // faces down and left
        {20, 24, 23, 20, 2, 21, 21, true},  // faces up and left
        {20, 24, 23, 20, 2, 22, 23, false}, // faces down and right
        // A level line's ends and sides.
        {20, 50, 30, 50, 4, 18, 50, true},   // the start's leftmost point
        {20, 50, 30, 50, 4, 32, 50, false},  // the end's rightmost point
        {20, 50, 30, 50, 4, 25, 48, true},   // the upper side
        {20, 50, 30, 50, 4, 25, 52, false},  // the lower side
        {20, 50, 30, 50, 10, 17, 46, true},  // the start's circle, 3:4 up and left
        {20, 50, 30, 50, 10, 17, 54, false}, // ... down and left
        {20, 50, 30, 50, 10, 33, 46, true},  // the end's circle, up and right
        {20, 50, 30, 50, 10, 33, 54, false}, // ... down and right
        // An upright line's sides and ends.
        {50, 20, 50, 30, 4, 48, 25, true},  // the left side
        {50, 20, 50, 30, 4, 52, 25, false}, // the right side
        {50, 20, 50, 30, 4, 50, 18, true},  // the top
        {50, 20, 50, 30, 4, 50, 32, false}, // the bottom
    };
    for (const auto& c : cases)
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1
                         << ") width " << c.w << ", pixel (" << c.x << ", " << c.y << ")"
                         << (backwards ? ", drawn backwards" : ""));
            Sheet s(64, 64, kBox);
            if (backwards)
                s.draw(c.x1, c.y1, c.x0, c.y0, c.w);
            else
                s.draw(c.x0, c.y0, c.x1, c.y1, c.w);
            EXPECT_EQ(s.at(c.x, c.y) == kInk, c.drawn);
            EXPECT_EQ(LineRule(c.x0, c.y0, c.x1, c.y1, c.w).Covers(c.x, c.y), c.drawn);
        }
}

TEST(LineRaster, WideLinesAreSymmetricAndJoinWithoutGaps) {
    const std::vector<std::pair<int, int>> path = {{10, 40}, {17, 12}, {30, 50}, {33, 49},
                                                   {54, 20}, {40, 8},  {41, 9},  {12, 30}};
    for (int w : {2, 5, 9}) {
        for (std::size_t i = 1; i < path.size(); ++i) {
            auto [ax, ay] = path[i - 1];
            auto [bx, by] = path[i];
            Sheet forward(64, 64, kBox), backward(64, 64, kBox);
            forward.draw(ax, ay, bx, by, w);
            backward.draw(bx, by, ax, ay, w);
            EXPECT_EQ(forward.px, backward.px) << "segment " << i << " width " << w;
        }
        Sheet s(64, 64, kBox);
        for (std::size_t i = 1; i < path.size(); ++i)
            s.draw(path[i - 1].first, path[i - 1].second, path[i].first, path[i].second, w);
        // Every pixel less than w/2 from a joint is inked: no notch where two segments meet.
        for (auto [jx, jy] : path)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if (4 * ((x - jx) * (x - jx) + (y - jy) * (y - jy)) < w * w) {
                        ASSERT_EQ(s.at(x, y), kInk) << "joint (" << jx << ", " << jy << ")";
                    }
    }
}

TEST(LineRaster, ExtremeEndsAreClippedExactly) {
    // The drawing area as the window has it, inside a guard band.
    constexpr TRect area{49 + 8, 8, 536 + 8, 313 + 8};
    constexpr i128 lo = INT_MIN, hi = INT_MAX;
    const struct {
        i128 x0, y0, x1, y1;
    } segments[] = {
        {100, 50, lo, hi},    {100, 50, hi, hi},     {100, 50, lo, lo},  {100, 50, hi, lo},
        {300, 100, lo, 100},  {300, 100, 300, hi},   {lo, lo, hi, hi},   {lo, 0, hi, 200},
        {hi, 160, lo, 161},   {lo, hi, hi, lo},      {200, lo, 201, hi}, {lo, 400, hi, 401},
        {hi, hi, hi - 3, lo}, {lo, -5, hi, -5},      {60, 20, 60, lo},   {lo, 13, 60, 13},
        {48, -300, 58, 700},  {552, -300, 542, 700}, // steep, passing just outside an edge
    };
    for (int w : {0, 1, 2, 5, 9, 64})
        for (const auto& seg : segments) {
            Sheet s(536 + 16, 313 + 16, area);
            s.draw(seg.x0, seg.y0, seg.x1, seg.y1, w);
            SCOPED_TRACE(testing::Message()
                         << "(" << int(seg.x0) << ", " << int(seg.y0) << ") to (" << int(seg.x1)
                         << ", " << int(seg.y1) << ") width " << w);
            const LineRule rule(std::int64_t(seg.x0), std::int64_t(seg.y0), std::int64_t(seg.x1),
                                std::int64_t(seg.y1), w);
            s.expectPixels([&](int x, int y) { return rule.Covers(x, y); }, "clipped line");
        }
}

TEST(LineRaster, HugeWidthsStayInsideTheClip) {
    Sheet s(96, 96, {16, 16, 80, 80});
    s.draw(40, 40, 50, 45, INT_MAX);
    s.expectPixels([](int, int) { return true; }, "flooded");
    Sheet t(96, 96, {16, 16, 80, 80});
    t.draw(INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN, INT_MAX);
    t.expectPixels([](int, int) { return false; }, "far away");
}

} // namespace
