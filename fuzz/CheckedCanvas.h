// SPDX-License-Identifier: MIT
// The window's canvas, checked segment by segment against the line rule.
#pragma once

#include "CheckFailure.h"
#include "MainWindowLayout.h"
#include "drawing/Canvas.h"
#include "pixels/PixelCanvas.h"
#include "support/LineRule.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace fuzzcheck {

// The window's client area (MainWindowLayout.h): the tool strip on the left,
// the drawing area right of it.
inline constexpr TRect kDrawingArea{kStripWidth, 0, kClientWidth, kClientHeight};
inline constexpr Pixel32 kPaper = PixelOf(clWhite);

inline bool Contains(const TRect& outer, const TRect& inner) {
    return inner.IsEmpty() || (inner.Left >= outer.Left && inner.Top >= outer.Top &&
                               inner.Right <= outer.Right && inner.Bottom <= outer.Bottom);
}

inline TRect Hull(const TRect& a, const TRect& b) {
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

inline std::string Where(i64 x, i64 y) {
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The real canvas the window draws on, behind a wrapper that checks every
// segment as it is drawn. Each segment is drawn in a colour of its own (the
// pen's colour is put back right after), so the pixels it wrote are exactly
// the pixels that changed, and a stray one names its segment. The pen's
// position, width and clipping are the canvas's own.
class CheckedCanvas : public Canvas {
  public:
    CheckedCanvas() : before_(real_.Pixels().begin(), real_.Pixels().end()) {
        real_.OnDamage([this](const TRect& r) {
            damage_ = r;
            ++reports_;
        });
    }

    void MoveTo(int x, int y) override {
        ++operations_;
        real_.MoveTo(x, y);
    }

    void LineTo(int x, int y) override {
        ++operations_;
        const TPoint from = real_.PenPos();
        const TColor color = real_.PenColor();
        segmentWidth_ = real_.PenWidth(), segmentColor_ = color;
        const TColor stamp = NextStamp();
        real_.SetPenColor(stamp);
        damage_ = {}, reports_ = 0;
        real_.LineTo(x, y);
        real_.SetPenColor(color);

        Require(real_.PenPos() == TPoint{x, y}, "LineTo did not leave the pen at its end");
        Require(reports_ <= 1, "one segment reported its damage more than once");
        Require(Contains(kDrawingArea, damage_),
                "the damage reported reaches outside the drawing area");
        Settle(damage_, PixelOf(stamp));
        Require(change_.box == damage_, "the damage reported is not the box of the pixels written");
        if (from == TPoint{x, y})
            Require(change_.count == 0, "a zero-length segment drew");
        else if (segmentWidth_ <= 1)
            CheckThinLine(from, {x, y}, PixelOf(stamp));
        else
            CheckWideLine(from, {x, y}, segmentWidth_);
        // A pixel changed outside the reported box is found by comparing
        // everything, now and then and always at the end of an input.
        if (stamps_ % 64 == 0)
            Sweep();
    }

    void SetPenColor(TColor color) override {
        ++operations_;
        real_.SetPenColor(color);
    }

    void SetPenWidth(int width) override {
        ++operations_;
        real_.SetPenWidth(width);
    }

    // New: every pixel back to paper, the whole area reported.
    void Fill() {
        real_.Fill(clWhite);
        Require(damage_ == TRect{0, 0, kClientWidth, kClientHeight},
                "a wipe did not report the whole client area");
        Require(std::ranges::all_of(real_.Pixels(), [](Pixel32 p) { return p == kPaper; }),
                "a wipe left a pixel that is not paper");
        std::fill(before_.begin(), before_.end(), kPaper);
    }

    // Everything compared with the last known state: a difference is a pixel
    // written outside the box its segment reported, or over the tool strip.
    void Sweep() const {
        const std::span<const Pixel32> now = real_.Pixels();
        if (std::equal(now.begin(), now.end(), before_.begin()))
            return;
        for (int y = 0; y < kClientHeight; ++y)
            for (int x = 0; x < kClientWidth; ++x)
                if (real_.At(x, y) != Before(x, y))
                    Broken(x < kStripWidth ? "a segment wrote over the tool strip"
                                           : "a segment wrote outside the damage it reported",
                           Where(x, y));
    }

    const PixelCanvas& Real() const { return real_; }
    i64 Operations() const { return operations_; }
    int SegmentWidth() const { return segmentWidth_; }
    TColor SegmentColor() const { return segmentColor_; }
    const TRect& Damage() const { return damage_; }

  private:
    // What one segment changed: the box, the count, and per row the first
    // and last column changed and how many.
    struct Change {
        struct Row {
            i64 lo = 0, hi = -1, count = 0;
        };
        TRect box;
        i64 count = 0;
        std::array<Row, kClientHeight> rows{};
    };

    Pixel32 Before(i64 x, i64 y) const { return before_[std::size_t(y * kClientWidth + x)]; }

    // Each segment paints a value of its own; never paper's.
    TColor NextStamp() {
        if (++stamps_ == clWhite) { // would be paper: start a fresh sheet
            Fill();
            stamps_ = 1;
        }
        return stamps_;
    }

    // What the last segment changed within `box`: each changed pixel must
    // hold its stamp. The box is then taken in as the new "before"; a change
    // outside it is left for Sweep to find. Rows are compared whole first:
    // most of a long line's box is unchanged.
    void Settle(const TRect& box, Pixel32 stamp) {
        for (int y = change_.box.Top; y < change_.box.Bottom; ++y)
            change_.rows[std::size_t(y)] = {};
        change_.box = {}, change_.count = 0;
        for (int y = box.Top; y < box.Bottom; ++y) {
            const Pixel32* now = &real_.Pixels()[std::size_t(y) * kClientWidth];
            Pixel32* was = &before_[std::size_t(y) * kClientWidth];
            const auto [first, rest] =
                std::mismatch(now + box.Left, now + box.Right, was + box.Left);
            if (first == now + box.Right)
                continue;
            int lo = int(first - now), hi = box.Right - 1;
            while (now[hi] == was[hi])
                --hi;
            // Branch-free, so the compiler runs it a vector at a time.
            i64 changed = 0;
            bool foreign = false;
            for (int x = lo; x <= hi; ++x) {
                const bool differs = now[x] != was[x];
                changed += differs;
                foreign |= differs & (now[x] != stamp);
            }
            if (foreign)
                for (int x = lo; x <= hi; ++x)
                    if (now[x] != was[x] && now[x] != stamp)
                        Broken("a pixel in the reported damage changed, but not by this segment",
                               Where(x, y));
            std::copy(now + lo, now + hi + 1, was + lo);
            change_.rows[std::size_t(y)] = {lo, hi, changed};
            change_.count += changed;
            change_.box = Hull(change_.box, {lo, y, hi + 1, y + 1});
        }
    }

    // Thin lines: walk the drawing area along the major axis, over the
    // segment's own span of it; the rule gives the one pixel of each step.
    void CheckThinLine(TPoint from, TPoint to, Pixel32 stamp) const {
        const LineRule rule(from.X, from.Y, to.X, to.Y, 1);
        const bool xMajor = rule.XMajor();
        const TRect& a = kDrawingArea;
        const i64 a0 = xMajor ? from.X : from.Y, a1 = xMajor ? to.X : to.Y;
        const i64 first = std::max<i64>(xMajor ? a.Left : a.Top, std::min(a0, a1));
        const i64 last = std::min<i64>((xMajor ? a.Right : a.Bottom) - 1, std::max(a0, a1));
        i64 expected = 0;
        for (i64 major = first; major <= last; ++major) {
            const std::optional<i64> minor = rule.MinorAt(major);
            if (!minor || *minor < (xMajor ? a.Top : a.Left) ||
                *minor >= (xMajor ? a.Bottom : a.Right))
                continue;
            ++expected;
            const i64 x = xMajor ? major : *minor, y = xMajor ? *minor : major;
            if (real_.At(int(x), int(y)) != stamp)
                Broken("a thin line left out a pixel of its rule", Where(x, y));
        }
        Require(change_.count == expected, "a thin line drew a pixel its rule does not have");
    }

    // Wide lines, row by row. The rule's pixels on a row are one run of
    // columns: those inside the convex shape within w/2 of the segment, and
    // at the run's two ends where the row meets its edge, each end drawn or
    // not on its own. A drawn run is right when the rule covers both its
    // ends, neither pixel beyond them (inside the area), and the run is
    // whole. A row with nothing drawn is right when the rule covers no pixel
    // of it: a pixel the rule covers brings every column between it and the
    // point of the row nearest the segment (closer to the segment, or as
    // close along a level edge, which faces one way), so the two columns
    // around that point (held inside the area) decide. This checks every row
    // of the area exactly, however far away the ends lie, at the cost of a
    // few rule tests per row.
    void CheckWideLine(TPoint from, TPoint to, int width) const {
        const LineRule rule(from.X, from.Y, to.X, to.Y, width);
        const TRect& a = kDrawingArea;
        const i64 reach = width / 2 + 1;
        const i64 top = std::max<i64>(a.Top, std::min(from.Y, to.Y) - reach);
        const i64 bottom = std::min<i64>(a.Bottom, i64(std::max(from.Y, to.Y)) + reach + 1);
        // Rows beyond the reach draw nothing: a pixel there would make the
        // count of changed pixels larger than the count checked here.
        i64 checked = 0;
        for (i64 y = top; y < bottom; ++y) {
            const Change::Row& row = change_.rows[std::size_t(y)];
            if (row.count == 0) {
                for (const i64 x : NearestColumns(from, to, y))
                    if (rule.Covers(x, y))
                        Broken("a wide line left out a row the rule covers", Where(x, y));
                continue;
            }
            if (row.count != row.hi - row.lo + 1)
                Broken("a wide line left a gap in a row", Where(row.lo, y));
            if (!rule.Covers(row.lo, y) || !rule.Covers(row.hi, y))
                Broken("a wide line drew a pixel its rule leaves out", Where(row.lo, y));
            if ((row.lo > a.Left && rule.Covers(row.lo - 1, y)) ||
                (row.hi + 1 < a.Right && rule.Covers(row.hi + 1, y)))
                Broken("a wide line stopped short of a pixel its rule covers", Where(row.lo, y));
            checked += row.count;
        }
        Require(change_.count == checked, "a wide line changed pixels outside its rows");
    }

    // The columns of row y around the point of the row nearest the segment,
    // held inside the drawing area: where the segment crosses the row; for a
    // level segment, any column over it; else under its end nearest the row.
    static std::array<i64, 2> NearestColumns(TPoint from, TPoint to, i64 y) {
        const i128 ax = from.X, ay = from.Y, bx = to.X, by = to.Y;
        i128 lo = 0, hi = 0; // the floor and ceiling of the nearest x
        if (ay == by) {
            lo = hi = std::clamp<i128>(kDrawingArea.Left, std::min(ax, bx), std::max(ax, bx));
        } else if (std::min(ay, by) <= y && y <= std::max(ay, by)) {
            const i128 num = (y - ay) * (bx - ax), den = by - ay; // x = ax + num / den
            const i128 q = num / den;                             // rounded towards zero
            const bool inexact = num % den != 0, negative = (num < 0) != (den < 0);
            lo = ax + q - (inexact && negative);
            hi = ax + q + (inexact && !negative);
        } else {
            const bool fromNearer = y < std::min(ay, by) ? ay < by : ay > by;
            lo = hi = fromNearer ? ax : bx;
        }
        const auto inside = [](i128 x) {
            return i64(std::clamp<i128>(x, kDrawingArea.Left, kDrawingArea.Right - 1));
        };
        return {inside(lo), inside(hi)};
    }

    PixelCanvas real_{kClientWidth, kClientHeight, kDrawingArea};
    std::vector<Pixel32> before_;
    Change change_;
    TRect damage_;
    int reports_ = 0;
    int segmentWidth_ = 1;
    TColor segmentColor_ = clBlack;
    TColor stamps_ = 0;
    i64 operations_ = 0;
};

} // namespace fuzzcheck
