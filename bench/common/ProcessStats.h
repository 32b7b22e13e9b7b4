// SPDX-License-Identifier: MIT
#pragma once

// What a process costs the machine, read from /proc.
#include <sys/types.h>

// utime + stime of every thread so far, in milliseconds (the kernel counts
// it in clock ticks, 10 ms each).
double CpuMs(pid_t pid);

struct Memory {
    long rssKb = 0;
    // Pages only this process has written: unlike Rss and Pss, the same
    // whatever other programs share its libraries.
    long privateDirtyKb = 0;
};
Memory MemoryOf(pid_t pid);

// Returns once the process has used no CPU for 150 ms running (three reads
// 50 ms apart with no tick added), or after `limitMs`.
void WaitUntilIdle(pid_t pid, double limitMs = 5000);
