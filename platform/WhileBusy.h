// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Runs `work` (a save) on a thread of its own and waits for it without
// freezing the windows: they keep repainting and show the busy cursor, and
// input (mouse, keys, a request to close) is refused, as a dialog would, until
// `work` returns; what it throws is thrown here. A save can sit in the
// kernel for minutes (a network folder whose server went quiet, a stalled
// stick), and a window that never repaints looks dead. With no window shown
// (a tool, a test), or off the application's thread, `work` simply runs.
void WhileBusy(const std::function<void()>& work);
