// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The replay tool's command line as UTF-8, its program name first, one file
// each system (posix/CommandLine.cpp, windows/CommandLine.cpp). On Windows it
// is read in UTF-16, whatever the code page, so every name arrives whole,
// and `/?` asks for the help, as Windows' own tools take it.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
