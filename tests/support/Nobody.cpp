// SPDX-License-Identifier: MIT
#include "Nobody.h"

#include <grp.h>
#include <unistd.h>

// Drops supplementary groups, then group, then user, since setgid needs the root that setuid gives
// up; stops at the first failing step.
bool BecomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}
