// SPDX-License-Identifier: MIT
// How a fuzz check fails, and the wide integers its rules are worked out in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

using i64 = std::int64_t;
__extension__ using i128 = __int128;

// Aborting is what both libFuzzer and CTest notice; the message says which
// rule broke, since the stack alone often does not.
[[noreturn]] inline void Broken(const char* rule, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s%s%s\n", rule, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const char* rule) {
    if (!holds)
        Broken(rule);
}

} // namespace fuzzcheck
