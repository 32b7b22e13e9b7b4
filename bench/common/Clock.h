// SPDX-License-Identifier: MIT
#pragma once

// Monotonic time in milliseconds, the one clock every figure is taken on.
#include <ctime>

inline double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline void SleepMs(double ms) {
    const long ns = long(ms * 1e6);
    const timespec t{ns / 1000000000L, ns % 1000000000L};
    nanosleep(&t, nullptr);
}

// Sleeps until NowMs() reaches `at`: pacing by deadlines, so a late wake-up
// does not push every later event back.
inline void SleepUntilMs(double at) {
    const long ns = long(at * 1e6);
    const timespec t{ns / 1000000000L, ns % 1000000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}
