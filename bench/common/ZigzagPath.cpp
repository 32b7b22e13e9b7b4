// SPDX-License-Identifier: MIT
#include "ZigzagPath.h"

#include "Fail.h"

#include <string>

namespace {
// Columns sit kStep apart inside the margins. Rows sit kRowStep apart, and odd positions in a row
// sit 2 pixels lower.
constexpr int kMargin = 6, kRowStep = 6, kStep = 2;
}

ZigzagPath::ZigzagPath(const Rect& area, int points) : area_(area) {
    // An area 100 wide gives (100 - 12) / 2 = 44 columns, the last at x + 6 + 86.
    const int columns = (area.width - 2 * kMargin) / kStep;
    // The extra 2 keeps the lower level of the last row inside the margin: 100 high gives (100 -
    // 14) / 6 + 1 = 15 rows.
    const int rows = (area.height - 2 * kMargin - 2) / kRowStep + 1;
    if (columns < 2 || long(columns) * rows < points)
        Fail("the picture (" + std::to_string(area.width) + " x " + std::to_string(area.height) +
             ") is too small for " + std::to_string(points) + " moves");
    const int left = area.x + kMargin, top = area.y + kMargin;
    for (int i = 0; i < points; ++i) {
        const int row = i / columns, j = i % columns;
        const int column = row % 2 == 0 ? j : columns - 1 - j; // boustrophedon
        points_.push_back({left + column * kStep, top + row * kRowStep + 2 * (j % 2)});
    }
}

Point ZigzagPath::Midpoint(std::size_t i) const {
    // Needs i of at least 1; a move from (10, 20) to (12, 22) gives (11, 21).
    const Point a = points_[i - 1], b = points_[i];
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

int ZigzagPath::MovesDrawn(const Picture& before, const Picture& after, std::size_t n) const {
    const auto changed = [&](Point p) {
        // Points are in output coordinates while both pictures are crops of area_, so shift to the
        // crop's origin.
        const int x = p.x - area_.x, y = p.y - area_.y;
        return before.At(x, y) != after.At(x, y);
    };
    int drawn = 0;
    for (std::size_t i = 1; i <= n && i < points_.size(); ++i)
        drawn += changed(Midpoint(i)) && (i == n || changed(points_[i])) ? 1 : 0;
    return drawn;
}
