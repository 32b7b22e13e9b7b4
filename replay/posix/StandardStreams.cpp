// SPDX-License-Identifier: MIT
#include "replay/StandardStreams.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

std::optional<StandardStreams> HoldStandardStreams() {
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    const StandardStreams streams{isOpen(STDIN_FILENO), isOpen(STDOUT_FILENO)};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (!isOpen(fd) && ::open("/dev/null", O_RDWR) != fd)
            return std::nullopt;
    // A reader that goes away (`--trace | head`) fails the next write with
    // EPIPE, which is reported, instead of ending the run unheard.
    std::signal(SIGPIPE, SIG_IGN);
    return streams;
}

int OpenScript(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }
