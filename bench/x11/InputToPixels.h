// SPDX-License-Identifier: MIT
#pragma once

#include "../common/ZigzagPath.h"
#include "PointerDriver.h"
#include "WatchedWindow.h"

#include <vector>

// With the button held, one move along `path` every `intervalMs`: for each,
// the time from just before the move is sent to the
// server reporting the change that put the move's own pixel on screen, read
// back to be sure. The moves are sent on one thread while this one watches,
// so neither waits for the other.
struct InputToPixels {
    std::vector<double> latencyMs; // one per move seen on screen
    int unseen = 0;                // moves whose pixel never showed
};

InputToPixels MeasureInputToPixels(WatchedWindow& window, PointerDriver& hand,
                                   const ZigzagPath& path, const Rect& area, const Picture& before,
                                   double intervalMs);
