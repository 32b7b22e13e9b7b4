// SPDX-License-Identifier: MIT
#pragma once

#include "WatchedWindow.h"

// When the window showed its settled picture. Every change the server
// reports is read back into a copy of the window, so the copy goes through
// every picture the user could have seen; once nothing has changed for
// `quietMs`, the last picture is the settled one, and the first frame is
// the change after which the window showed it and nothing else.
struct FirstFrame {
    double settledAtMs = 0;  // the change that completed the settled picture
    double lastChangeMs = 0; // the last change of all (later ones repeat it)
    int changes = 0;         // damage notifications read back
    bool copyMatches = true; // the copy equals a fresh read of the whole window
    Picture settled;
};

FirstFrame WatchFirstFrame(WatchedWindow& window, double quietMs, double limitMs);
