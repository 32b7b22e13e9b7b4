// SPDX-License-Identifier: MIT
#include "LineRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace {

using i64 = std::int64_t;
__extension__ using i128 = __int128; // exact products of 32-bit differences
__extension__ using u128 = unsigned __int128;

template <class I> I FloorDiv(I a, I b) {
    const I q = a / b;
    return q - ((a % b != 0) && ((a < 0) != (b < 0)));
}

template <class I> I CeilDiv(I a, I b) {
    const I q = a / b;
    return q + ((a % b != 0) && ((a < 0) == (b < 0)));
}

// floor(sqrt(n)) for n >= 0, exact: the floating estimate is only a start.
template <class I> I ISqrt(I n) {
    if (n <= 0)
        return 0;
    using U = std::conditional_t<std::is_same_v<I, i128>, u128, std::uint64_t>;
    U r = U(std::sqrt(static_cast<long double>(n)));
    while (r * r > U(n))
        --r;
    while ((r + 1) * (r + 1) <= U(n))
        ++r;
    return I(r);
}

struct Span {
    i64 Lo = 1, Hi = 0; // empty when Lo > Hi
    void Hull(i64 lo, i64 hi) {
        if (lo > hi)
            return;
        if (Lo > Hi) {
            Lo = lo, Hi = hi;
        } else {
            Lo = std::min(Lo, lo), Hi = std::max(Hi, hi);
        }
    }
};

// ---- width 0 and 1 --------------------------------------------------------

TRect CosmeticLine(const PixelTarget& t, i64 x0, i64 y0, i64 x1, i64 y1, std::uint32_t pixel) {
    const i64 dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0)
        return {};

    // Walk along the major axis: a is major, b is minor.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const i64 a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const i64 da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    const i64 aLo = xMajor ? t.Clip.Left : t.Clip.Top, aHi = xMajor ? t.Clip.Right : t.Clip.Bottom;
    const i64 bLo = xMajor ? t.Clip.Top : t.Clip.Left, bHi = xMajor ? t.Clip.Bottom : t.Clip.Right;
    const i64 n = std::llabs(da), sa = da > 0 ? 1 : -1;

    // Step i (0 <= i < n) sets major a0 + sa*i and minor
    //   b0 + floor((2*i*db + n - 1) / (2n)),
    // the nearest pixel with ties to the smaller side. The minor coordinate
    // is monotonic in i, so clipping is solving for the range of i.
    i64 first = 0, last = n - 1;
    if (sa > 0) {
        first = std::max(first, aLo - a0), last = std::min(last, aHi - 1 - a0);
    } else {
        first = std::max(first, a0 - (aHi - 1)), last = std::min(last, a0 - aLo);
    }
    if (first > last)
        return {};
    const i128 twoN = i128(2) * n;
    const i64 bEnd = b0 + i64(FloorDiv<i128>(i128(2) * (n - 1) * db + n - 1, twoN));
    if (std::max(b0, bEnd) < bLo || std::min(b0, bEnd) >= bHi)
        return {};
    if (std::min(b0, bEnd) < bLo || std::max(b0, bEnd) >= bHi) {
        const i128 kLo = bLo - b0, kHi = bHi - 1 - b0; // wanted offset range of the minor axis
        i128 from = first, to = last;
        if (db > 0) {
            from = std::max(from, CeilDiv<i128>(twoN * kLo - n + 1, i128(2) * db));
            to = std::min(to, FloorDiv<i128>(twoN * (kHi + 1) - n, i128(2) * db));
        } else if (db < 0) {
            const i128 e = -i128(db);
            from = std::max(from, CeilDiv<i128>(n - twoN * (kHi + 1), 2 * e));
            to = std::min(to, FloorDiv<i128>(n - 1 - twoN * kLo, 2 * e));
        }
        if (from > to)
            return {};
        first = i64(from), last = i64(to); // within [0, n) now
    }

    // Incremental walk from `first`: q is the minor offset, r the remainder
    // of its division, kept in [0, 2n).
    const i128 num = i128(2) * first * db + n - 1;
    i64 q = i64(FloorDiv<i128>(num, twoN));
    i64 r = i64(num - i128(q) * twoN);
    const i64 twoN64 = 2 * n, twoDb = 2 * db;

    const std::ptrdiff_t majorStep = xMajor ? sa : sa * t.Stride;
    const std::ptrdiff_t minorStep = xMajor ? t.Stride : 1;
    const i64 aFirst = a0 + sa * first, bFirst = b0 + q;
    const i64 startX = xMajor ? aFirst : bFirst, startY = xMajor ? bFirst : aFirst;
    std::uint32_t* p = t.Bits + startY * t.Stride + startX;
    i64 b = bFirst;
    for (i64 i = first;; ++i) {
        *p = pixel;
        if (i == last)
            break;
        p += majorStep;
        r += twoDb;
        if (r >= twoN64) {
            r -= twoN64;
            p += minorStep;
            ++b;
        } else if (r < 0) {
            r += twoN64;
            p -= minorStep;
            --b;
        }
    }
    // The minor coordinate is monotonic: its extremes are the two ends.
    const i64 aLast = a0 + sa * last;
    const i64 aMin = std::min(aFirst, aLast), aMax = std::max(aFirst, aLast);
    const i64 bMin = std::min(bFirst, b), bMax = std::max(bFirst, b);
    if (xMajor)
        return {int(aMin), int(bMin), int(aMax + 1), int(bMax + 1)};
    return {int(bMin), int(aMin), int(bMax + 1), int(aMax + 1)};
}

// ---- width > 1 ------------------------------------------------------------

// floor((a + k*b) / d) for k = 0, 1, 2, ... and d > 0: one division to
// start, then only additions, however large the numbers.
template <class I> class FloorSteps {
  public:
    FloorSteps(I a, I b, I d)
        : d_(d), q_(FloorDiv(a, d)), r_(a - q_ * d), dq_(FloorDiv(b, d)), dr_(b - dq_ * d) {}
    I Value() const { return q_; }
    void Step() {
        q_ += dq_, r_ += dr_;
        if (r_ >= d_)
            r_ -= d_, ++q_;
    }

  private:
    I d_, q_, r_, dq_, dr_;
};

// Whether a centre on the edge is drawn: where the edge's outward normal
// (nx, ny) points up, or straight left. Of the two edge rows (or columns)
// of an even width only the upper (left) one is drawn, so the line is w
// pixels across, not w + 1.
template <class I> bool DrawnOnEdge(I nx, I ny) { return ny < 0 || (ny == 0 && nx < 0); }

// Row by row, the pixels the rule sets form one run: inside, the shape is
// convex; on its edge, a row meets it at the run's two ends, each drawn or
// not on its own. The run is the hull of what the two end discs and the
// band between the ends set on that row. The band's edges are linear in the
// row, so they are stepped, not divided, from row to row. I holds every
// product formed.
template <class I>
TRect RoundLine(const PixelTarget& t, i64 ax, i64 ay, i64 bx, i64 by, i64 w, std::uint32_t pixel) {
    const I dx = bx - ax, dy = by - ay;
    const I len2 = dx * dx + dy * dy;
    // |2 * cross| <= q  <=>  within w/2 of the line. The product itself needs
    // 128 bits even when everything else fits in 64.
    const i128 square = i128(w) * w * i128(len2);
    const I q = I(ISqrt<i128>(square));
    // A centre on a side has 2 |cross| == q, which only an exact root
    // allows; the outward normal there is cross * (dy, -dx), so one side is
    // drawn and the other is not. The band is -qNeg <= 2 cross <= qPos.
    I qNeg = q, qPos = q;
    if (i128(q) * q == square)
        (DrawnOnEdge<I>(dy, -dx) ? qNeg : qPos) -= 1;
    const i64 reach = w / 2; // whole rows: |row offset| <= w/2

    const i64 left = t.Clip.Left, right = t.Clip.Right - 1;
    i64 top = std::max<i64>(t.Clip.Top, std::min(ay, by) - reach);
    i64 bottom = std::min<i64>(t.Clip.Bottom - 1, std::max(ay, by) + reach);
    if (dx != 0) {
        // Only the part of the segment within w/2 of the clip's columns can
        // paint; its rows bound the loop, so a far end costs no idle rows.
        // (reach + 1 covers the half pixel of an odd width.)
        const I x0 = std::max<I>(std::min(ax, bx), left - reach - 1);
        const I x1 = std::min<I>(std::max(ax, bx), right + reach + 1);
        const I y0 = FloorDiv<I>((x0 - ax) * dy, dx), y1 = FloorDiv<I>((x1 - ax) * dy, dx);
        top = std::max<i64>(top, i64(std::max<I>(std::min(y0, y1) + ay - reach, top)));
        bottom = std::min<i64>(bottom, i64(std::min<I>(std::max(y0, y1) + ay + 1 + reach, bottom)));
    }

    // The band, on u = x - ax at row offset ty = py - ay:
    //   distance within w/2:   |2 (u dy - ty dx)| <= q
    //   projection on the segment:   0 <= u dx + ty dy <= len2
    // Ceilings are stepped as negated floors.
    const I ty0 = top - ay;
    const I sy = dy < 0 ? -1 : 1, sx = dx < 0 ? -1 : 1;
    const I c0 = sy * 2 * ty0 * dx, cStep = sy * 2 * dx, dd = dy != 0 ? 2 * sy * dy : 1;
    const I qBelow = sy > 0 ? qNeg : qPos, qAbove = sy > 0 ? qPos : qNeg; // of sy * 2 cross
    FloorSteps<I> crossLo(qBelow - c0, -cStep, dd), crossHi(c0 + qAbove, cStep, dd);
    const I p0 = -sx * ty0 * dy, pStep = -sx * dy, de = dx != 0 ? sx * dx : 1;
    FloorSteps<I> dotLo(-p0 + (sx < 0 ? len2 : 0), -pStep, de);
    FloorSteps<I> dotHi(p0 + (sx > 0 ? len2 : 0), pStep, de);

    Span touched, rows;
    for (i64 py = top; py <= bottom; ++py) {
        Span run;
        for (const auto& [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            // The end's disc: (2u)^2 < w^2 - 4d^2 inside, d rows from its
            // centre. On its circle the normal is (u, d): the circle is drawn
            // above the centre row, not below it, and on the centre row at
            // its left end only.
            const i64 d = py - cy;
            if (d == 0) {
                run.Hull(cx - w / 2, cx + (w - 1) / 2);
            } else if (d >= -reach && d <= reach) {
                const i64 room = w * w - 4 * d * d - (d > 0); // (2u)^2 <= room
                if (room >= 0) {
                    const i64 k = ISqrt<i64>(room) / 2;
                    run.Hull(cx - k, cx + k);
                }
            }
        }
        const I ty = py - ay;
        I lo = left - ax, hi = right - ax;
        bool any = true;
        if (dy != 0)
            lo = std::max(lo, -crossLo.Value()), hi = std::min(hi, crossHi.Value());
        else
            any = -qNeg <= -2 * ty * dx && -2 * ty * dx <= qPos;
        if (dx != 0)
            lo = std::max(lo, -dotLo.Value()), hi = std::min(hi, dotHi.Value());
        else
            any = any && 0 <= ty * dy && ty * dy <= len2;
        if (any && lo <= hi)
            run.Hull(i64(lo) + ax, i64(hi) + ax);
        crossLo.Step(), crossHi.Step(), dotLo.Step(), dotHi.Step();

        const i64 x0 = std::max(run.Lo, left), x1 = std::min(run.Hi, right);
        if (x0 <= x1) {
            std::fill(t.Bits + py * t.Stride + x0, t.Bits + py * t.Stride + x1 + 1, pixel);
            touched.Hull(x0, x1);
            rows.Hull(py, py);
        }
    }
    if (touched.Lo > touched.Hi)
        return {};
    return {int(touched.Lo), int(rows.Lo), int(touched.Hi + 1), int(rows.Hi + 1)};
}

} // namespace

TRect RasterLine(const PixelTarget& target, int x0, int y0, int x1, int y1, int width,
                 std::uint32_t pixel) {
    if (x0 == x1 && y0 == y1)
        return {};
    if (width <= 1)
        return CosmeticLine(target, x0, y0, x1, y1, pixel);

    const i64 reach = width / 2;
    const TRect& c = target.Clip;
    if (std::max(x0, x1) + reach < c.Left || std::min<i64>(x0, x1) - reach >= c.Right ||
        std::max(y0, y1) + reach < c.Top || std::min<i64>(y0, y1) - reach >= c.Bottom)
        return {};
    // Products of coordinates and widths stay below 2^63 while everything is
    // within 2^20; beyond that the exact arithmetic needs 128 bits.
    constexpr i64 small = i64(1) << 20;
    const auto near = [&](i64 v) { return v > -small && v < small; };
    if (near(x0) && near(y0) && near(x1) && near(y1) && width < small)
        return RoundLine<i64>(target, x0, y0, x1, y1, width, pixel);
    return RoundLine<i128>(target, x0, y0, x1, y1, width, pixel);
}
