// SPDX-License-Identifier: MIT
#include "InputToPixels.h"

#include "../common/Clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

InputToPixels MeasureInputToPixels(WatchedWindow& window, PointerDriver& hand,
                                   const ZigzagPath& path, const Rect& area, const Picture& before,
                                   double intervalMs) {
    const int moves = int(path.size()) - 1;
    std::vector<double> sentAt(std::size_t(moves) + 1, 0), seenAt(std::size_t(moves) + 1, 0);
    std::atomic<int> requested{0};
    std::atomic<bool> finished{false};

    std::thread sender([&] {
        double next = NowMs() + intervalMs;
        for (int i = 1; i <= moves; ++i, next += intervalMs) {
            SleepUntilMs(next);
            // Timed from before the move goes out: time spent sending it
            // (the sender descheduled on a busy machine) is the program's
            // user's time too, and a reading can never come out negative.
            sentAt[std::size_t(i)] = NowMs();
            requested.store(i);
            hand.Move(path[std::size_t(i)]);
            hand.Sync();
        }
        finished.store(true);
    });

    const auto changed = [&](const Picture& part, const Rect& at, Point p) {
        return part.At(p.x - at.x, p.y - at.y) != before.At(p.x - area.x, p.y - area.y);
    };
    int firstPending = 1;
    double endAt = 0;
    std::vector<Rect> damaged;
    std::vector<int> candidates;
    for (;;) {
        double at = 0;
        if (window.NextDamage(20, at, damaged)) {
            // Moves whose own pixel lies in what changed, looked at in one read.
            const int upto = requested.load();
            candidates.clear();
            Rect box{};
            int x1 = 0, y1 = 0;
            for (int i = std::max(firstPending, upto - 200); i <= upto; ++i) {
                const Point m = path.Midpoint(std::size_t(i));
                if (seenAt[std::size_t(i)] != 0 ||
                    std::none_of(damaged.begin(), damaged.end(),
                                 [&](const Rect& r) { return r.Contains(m.x, m.y); }))
                    continue;
                if (candidates.empty())
                    box = {m.x, m.y, 1, 1}, x1 = m.x + 1, y1 = m.y + 1;
                box.x = std::min(box.x, m.x), box.y = std::min(box.y, m.y);
                x1 = std::max(x1, m.x + 1), y1 = std::max(y1, m.y + 1);
                candidates.push_back(i);
            }
            if (!candidates.empty()) {
                box.width = x1 - box.x, box.height = y1 - box.y;
                const Picture part = window.Read(box);
                if (!part.pixels.empty())
                    for (const int i : candidates)
                        if (changed(part, box, path.Midpoint(std::size_t(i))))
                            seenAt[std::size_t(i)] = at;
            }
            while (firstPending <= moves && seenAt[std::size_t(firstPending)] != 0)
                ++firstPending;
        }
        if (finished.load()) {
            if (endAt == 0)
                endAt = NowMs();
            // Everything seen, or a second without the rest showing up.
            if (firstPending > moves || NowMs() - endAt > 1000)
                break;
        }
    }
    sender.join();

    InputToPixels result;
    for (int i = 1; i <= moves; ++i) {
        if (seenAt[std::size_t(i)] == 0)
            ++result.unseen;
        else
            result.latencyMs.push_back(seenAt[std::size_t(i)] - sentAt[std::size_t(i)]);
    }
    return result;
}
