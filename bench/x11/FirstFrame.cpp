// SPDX-License-Identifier: MIT
#include "FirstFrame.h"

#include "../common/Clock.h"
#include "../common/Fail.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

std::uint64_t Hash(const Picture& picture) {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    for (const std::uint32_t p : picture.pixels)
        h = (h ^ p) * 1099511628211ull;
    // Width and height are mixed in so that pictures of different sizes do not share a hash merely
    // because their pixels do; ^ binds looser than <<.
    return h ^ std::uint64_t(picture.width) << 32 ^ std::uint64_t(picture.height);
}

// Clips at the right and bottom edges: into a picture 100 wide, at.x 90 and a part 20 wide copies
// 10 pixels per row; the caller keeps at non-negative.
void Paste(Picture& into, const Picture& part, const Rect& at) {
    for (int y = 0; y < part.height && at.y + y < into.height; ++y)
        std::copy_n(&part.pixels[std::size_t(y) * part.width],
                    std::min(part.width, into.width - at.x),
                    &into.pixels[std::size_t(at.y + y) * into.width + at.x]);
}

} // namespace

FirstFrame WatchFirstFrame(WatchedWindow& window, double quietMs, double limitMs) {
    const double deadline = NowMs() + limitMs;
    Picture copy;
    std::vector<std::pair<double, std::uint64_t>> seen; // (time, picture) per change
    std::vector<Rect> damaged;
    double at = 0;
    // Each damage notification within quietMs of the last one extends the watch; the first quiet
    // period ends it.
    while (window.NextDamage(quietMs, at, damaged)) {
        if (NowMs() > deadline)
            Fail("the window never settled: it still changes after " +
                 std::to_string(int(limitMs)) + " ms");
        if (copy.width != window.Width() || copy.height != window.Height()) {
            copy = window.Read(); // a new size: everything is new
        } else {
            for (const Rect& rect : damaged) {
                const Picture part = window.Read(rect);
                if (!part.pixels.empty())
                    Paste(copy, part, {std::max(rect.x, 0), std::max(rect.y, 0), 0, 0});
            }
        }
        seen.emplace_back(at, Hash(copy));
    }
    if (seen.empty())
        Fail("the window never showed anything");

    FirstFrame frame;
    const std::uint64_t settled = seen.back().second;
    std::size_t first = seen.size() - 1;
    // Walks back over trailing changes that repeat the settled picture: hashes A, B, C, C give
    // first = 2.
    while (first > 0 && seen[first - 1].second == settled)
        --first;
    frame.settledAtMs = seen[first].first;
    frame.lastChangeMs = seen.back().first;
    frame.changes = int(seen.size());
    frame.settled = window.Read();
    // Checks that patching only the damaged rectangles reproduced the whole window exactly.
    frame.copyMatches = Hash(frame.settled) == settled;
    return frame;
}
