// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

// The replay tool's files as plain descriptors (read, write, close), on
// every system; what differs is here, one file each (StandardStreamsPosix.cpp,
// StandardStreamsWindows.cpp).

struct StandardStreams {
    bool inputOpen, outputOpen;
};

// A closed standard stream would be taken by the next file opened (the
// script, Qt's own): holds each with the null device, and says which of
// input and output were open. The streams carry bytes as they are (on
// Windows no line ending is changed, so traces match the Linux build's), and
// writing to a pipe whose reader has gone fails (EPIPE) rather than ending
// the program. Nothing, with errno set, when a stream cannot be held.
std::optional<StandardStreams> HoldStandardStreams();

// The script file opened for reading, not passed on to child processes;
// -1 with errno set when it cannot be.
int OpenScript(const std::string& name);
