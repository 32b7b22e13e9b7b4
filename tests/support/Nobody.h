// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

// The unprivileged user that root's tests save, race and own files as:
// Debian's "nobody", which owns nothing on a sound system.
constexpr uid_t kNobody = 65534;

// Gives up root for good in this process: no supplementary groups, then
// nobody's group and user. Returns whether each step was taken.
bool BecomeNobody();
