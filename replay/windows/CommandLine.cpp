// SPDX-License-Identifier: MIT
#include "replay/CommandLine.h"

#include <windows.h>

#include <shellapi.h>

namespace {

// The first call's size counts the terminating NUL, so the string is one shorter, and the second
// call writes that NUL at its end. A failed first call gives an empty string.
std::string Utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

} // namespace

// Reads the wide command line instead of argv, so characters outside the code page arrive as
// UTF-8. A "/?" after the program's name becomes "--help".
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) // out of memory: the C runtime's reading, in the code page
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(i > 0 && std::wstring_view(wide[i]) == L"/?" ? "--help"
                                                                         : Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}
