// SPDX-License-Identifier: MIT
#pragma once

// Windows only. A file name travels through the program as UTF-8, the
// "system's bytes" of SaveFile.h and NativePath.h on Windows, and becomes the
// system's UTF-16 at the call that uses it: every name the dialog gives,
// letters outside ASCII included, reaches CreateFileW as it was chosen.

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

// `name` in UTF-16; nothing for bytes that are not UTF-8 or that hold a NUL,
// which no file name can.
inline std::optional<std::wstring> WideName(const QByteArray& name) {
    if (name.contains('\0'))
        return std::nullopt;
    if (name.isEmpty())
        return std::wstring();
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.constData(),
                                           int(name.size()), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring wide(std::size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.constData(), int(name.size()),
                          wide.data(), size);
    return wide;
}

// A name the system gave, in UTF-8.
inline QByteArray Utf8Name(std::wstring_view name) {
    if (name.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), int(name.size()), nullptr, 0,
                                           nullptr, nullptr);
    QByteArray utf8(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), int(name.size()), utf8.data(), size, nullptr,
                          nullptr);
    return utf8;
}

// The system's full name for `name`: the drive, the working folder, "." and
// ".." resolved, backslashes. Nothing when the system finds none.
inline std::optional<std::wstring> FullPathName(const std::wstring& name) {
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return std::nullopt;
    full.resize(length);
    return full;
}
