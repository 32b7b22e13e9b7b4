// SPDX-License-Identifier: MIT
#include "replay/script/ReplayScript.h"

// UTF-16 units, up to the longest path Windows takes with long paths on.
const PathLimit kPathLimit{32767 - 1, true};
