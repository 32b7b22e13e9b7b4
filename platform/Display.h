// SPDX-License-Identifier: MIT
#pragma once

// Whether the program has a display to open its window on, judged before Qt
// is asked (Qt aborts with a core dump when it finds none). Each system has
// its own file: an X11 or Wayland session names its display in the
// environment (DisplayPosix.cpp); a Windows desktop is always there
// (DisplayWindows.cpp).
bool HasDisplay();
