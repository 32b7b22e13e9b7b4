// SPDX-License-Identifier: MIT
#include "ProcessStats.h"

#include "Clock.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

double CpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2)); // after "(comm) "
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) // field 3 is the state
        if (i == 14 || i == 15)                      // utime, stime
            ticks += std::atol(field.c_str());
    return double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

Memory MemoryOf(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    Memory memory;
    for (std::string line; std::getline(rollup, line);) {
        char key[32] = "";
        long kb = 0;
        if (std::sscanf(line.c_str(), "%31s %ld kB", key, &kb) != 2)
            continue; // the heading line
        if (std::strcmp(key, "Rss:") == 0)
            memory.rssKb = kb;
        else if (std::strcmp(key, "Private_Dirty:") == 0)
            memory.privateDirtyKb = kb;
    }
    return memory;
}

void WaitUntilIdle(pid_t pid, double limitMs) {
    const double deadline = NowMs() + limitMs;
    double last = CpuMs(pid);
    for (int quiet = 0; quiet < 3 && NowMs() < deadline;) {
        SleepMs(50);
        const double now = CpuMs(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}
