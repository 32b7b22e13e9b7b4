// SPDX-License-Identifier: MIT
#include "replay/script/ReplayScript.h"

#include <climits>

// Bytes, as the kernel counts them.
const PathLimit kPathLimit{PATH_MAX - 1, false};
