// SPDX-License-Identifier: MIT
#include "replay/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

// The name is UTF-8 (CommandLine.h), opened by its UTF-16, so no character
// depends on the code page.
int OpenScript(const std::string& name) {
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                           int(name.size()), nullptr, 0);
    if (name.empty() || size <= 0) {
        errno = name.empty() ? ENOENT : EILSEQ;
        return -1;
    }
    std::wstring wide(std::size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), int(name.size()), wide.data(),
                          size);
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
