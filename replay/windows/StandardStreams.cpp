// SPDX-License-Identifier: MIT
#include "replay/StandardStreams.h"

#include <fcntl.h>
#include <io.h>

std::optional<StandardStreams> HoldStandardStreams() {
    // No handle behind a descriptor: -1, or -2 when it has no console.
    const auto isOpen = [](int fd) { return ::_get_osfhandle(fd) >= 0; };
    const StandardStreams streams{isOpen(0), isOpen(1)};
    for (int fd = 0; fd <= 2; ++fd) {
        if (!isOpen(fd) && ::_open("NUL", _O_RDWR) != fd)
            return std::nullopt;
        // Text mode would write "\r\n" for every "\n" and read it back.
        ::_setmode(fd, _O_BINARY);
    }
    return streams;
}

int OpenScript(const std::string& name) {
    return ::_open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
