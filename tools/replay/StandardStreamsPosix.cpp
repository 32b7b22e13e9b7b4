// SPDX-License-Identifier: MIT
#include "StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

std::optional<StandardStreams> HoldStandardStreams() {
    // fcntl with F_GETFD returns -1 for a descriptor that is not open.
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    const StandardStreams streams{isOpen(STDIN_FILENO), isOpen(STDOUT_FILENO)};
    // open takes the lowest free descriptor, so each closed one of 0, 1 and 2 is filled with
    // /dev/null in turn.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (!isOpen(fd) && ::open("/dev/null", O_RDWR) != fd)
            return std::nullopt;
    return streams;
}

int OpenScript(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }
