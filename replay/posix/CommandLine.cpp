// SPDX-License-Identifier: MIT
#include "replay/CommandLine.h"

// A name is the system's bytes, whatever they are: passed on as they came.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
