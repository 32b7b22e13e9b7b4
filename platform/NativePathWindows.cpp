// SPDX-License-Identifier: MIT
#include "NativePath.h"

#include "WideName.h"

#include <QDir>

// On Windows the system's names are UTF-16 and Qt's text holds them whole,
// so a name's bytes are its UTF-8 and nothing needs finding again.

QByteArray AbsoluteNativePath(const QByteArray& name) {
    const std::optional<std::wstring> wide = WideName(name);
    if (!wide || wide->empty())
        return name;
    // The system's own full name: the drive or share, the working folder,
    // "." and ".." resolved, backslashes, as the user reads paths here.
    const DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return name;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return name;
    full.resize(length);
    return Utf8Name(full);
}

QByteArray RecoverNativePath(const QString& path) { return EncodeNativeName(path); }

QByteArray EncodeNativeName(const QString& name) {
    return QDir::toNativeSeparators(name).toUtf8();
}
