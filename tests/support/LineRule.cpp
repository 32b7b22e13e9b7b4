// SPDX-License-Identifier: MIT
#include "LineRule.h"

namespace {

__extension__ using i128 = __int128;
__extension__ using u128 = unsigned __int128;

i128 Abs(i128 v) { return v < 0 ? -v : v; }

// ceil(a / b) for b > 0.
i128 CeilDiv(i128 a, i128 b) { return a / b + (a % b > 0); }

// floor(sqrt(n)), by bisection: the root of a 128-bit number fits 64 bits.
u128 FloorSqrt(u128 n) {
    u128 lo = 0, hi = u128(1) << 64; // lo*lo <= n < hi*hi
    while (hi - lo > 1) {
        const u128 mid = (lo + hi) / 2;
        (mid * mid <= n ? lo : hi) = mid;
    }
    return lo;
}

// Whether a centre on the edge is drawn: where the outward normal (nx, ny)
// points up, or straight left.
bool DrawnOnEdge(i128 nx, i128 ny) { return ny < 0 || (ny == 0 && nx < 0); }

} // namespace

LineRule::LineRule(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                   std::int64_t width)
    : x0_(x0), y0_(y0), x1_(x1), y1_(y1), width_(width), xMajor_(Abs(x1 - x0) >= Abs(y1 - y0)) {
    if (width_ > 1) {
        const i128 dx = x1 - x0, dy = y1 - y0;
        const u128 square = u128(width_) * u128(width_) * u128(dx * dx + dy * dy);
        twiceCrossLimit_ = FloorSqrt(square);
        crossLimitExact_ = twiceCrossLimit_ * twiceCrossLimit_ == square;
    }
}

std::optional<std::int64_t> LineRule::MinorAt(std::int64_t major) const {
    const i128 a0 = xMajor_ ? x0_ : y0_, b0 = xMajor_ ? y0_ : x0_;
    const i128 da = (xMajor_ ? x1_ : y1_) - a0, db = (xMajor_ ? y1_ : x1_) - b0;
    const i128 n = Abs(da), i = da > 0 ? major - a0 : a0 - major;
    if (i < 0 || i >= n)
        return std::nullopt;
    // The exact minor position is b0 + i*db/n; the nearest pixel, a tie
    // rounding down, is ceil(that - 1/2).
    return std::int64_t(b0 + CeilDiv(2 * i * db - n, 2 * n));
}

bool LineRule::Covers(std::int64_t x, std::int64_t y) const {
    if (x0_ == x1_ && y0_ == y1_)
        return false;
    if (width_ <= 1) {
        const auto minor = MinorAt(xMajor_ ? x : y);
        return minor && *minor == (xMajor_ ? y : x);
    }
    const i128 dx = x1_ - x0_, dy = y1_ - y0_, vx = x - x0_, vy = y - y0_;
    const i128 w2 = i128(width_) * width_;
    // Within an end's disc: (ux, uy) from its centre is also the normal.
    const auto inDisc = [w2](i128 ux, i128 uy) {
        const i128 d2 = 4 * (ux * ux + uy * uy);
        return d2 < w2 || (d2 == w2 && DrawnOnEdge(ux, uy));
    };
    const i128 along = vx * dx + vy * dy;
    if (along <= 0) // nearest to the start: its disc
        return inDisc(vx, vy);
    if (along >= dx * dx + dy * dy) // nearest to the end: its disc
        return inDisc(x - x1_, y - y1_);
    // Beside the segment: distance |cross| / len, so 4 d^2 <= w^2 is
    // (2 |cross|)^2 <= w^2 len^2, and 2 |cross| is a whole number. On the
    // edge the normal is cross / len^2 * (dy, -dx).
    const i128 cross = vx * dy - vy * dx;
    const u128 twiceCross = u128(2 * Abs(cross));
    if (twiceCross != twiceCrossLimit_)
        return twiceCross < twiceCrossLimit_;
    return !crossLimitExact_ || DrawnOnEdge(cross * dy, -cross * dx);
}
