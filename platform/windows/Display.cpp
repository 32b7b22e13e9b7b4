// SPDX-License-Identifier: MIT
#include "platform/Display.h"

// A Windows program runs on the desktop of the session that started it; a
// service without one fails in Qt's own start-up, with its own message.
bool HasDisplay() { return true; }
