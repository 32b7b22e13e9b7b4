// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A measurement that cannot be taken stops the run with the reason: a figure
// taken from a half-working setup would be worse than none.
[[noreturn]] inline void Fail(const std::string& message) {
    std::fprintf(stderr, "xbench: %s\n", message.c_str());
    std::exit(2);
}
