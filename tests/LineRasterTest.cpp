// SPDX-License-Identifier: MIT
#include "platform/LineRaster.h"
#include "support/LineRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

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

TEST(LineRaster, WideLinesAreEveryPixelWithinHalfTheWidth) {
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
        // Every pixel within w/2 of a joint is inked: no notch where two segments meet.
        for (auto [jx, jy] : path)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if (4 * ((x - jx) * (x - jx) + (y - jy) * (y - jy)) <= w * w) {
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
