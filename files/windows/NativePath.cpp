// SPDX-License-Identifier: MIT
#include "files/NativePath.h"

#include "WideName.h"

#include <QDir>

// On Windows the system's names are UTF-16 and Qt's text holds them whole,
// so a name's bytes are its UTF-8 and nothing needs finding again.

QByteArray AbsoluteNativePath(const QByteArray& name) {
    const std::optional<std::wstring> wide = WideName(name);
    if (!wide || wide->empty())
        return name;
    // The system's own full name of the folder (the drive or share, the
    // working folder, "." and ".." resolved, backslashes, as the user reads
    // paths here), then the last part as it was given: the system's would
    // turn "nul.bmp" into the device "\\.\nul".
    const std::size_t cut = wide->find_last_of(L"\\/:") + 1; // 0 when there is none
    const std::wstring folder = wide->substr(0, cut), last = wide->substr(cut);
    if (last.empty() || last == L"." || last == L"..") {
        const std::optional<std::wstring> full = FullPathName(*wide);
        return full ? Utf8Name(*full) : name;
    }
    std::optional<std::wstring> full = FullPathName(folder.empty() ? std::wstring(L".") : folder);
    if (!full)
        return name;
    if (!full->ends_with(L'\\'))
        *full += L'\\';
    return Utf8Name(*full + last);
}

QByteArray RecoverNativePath(const QString& path) { return EncodeNativeName(path); }

QByteArray EncodeNativeName(const QString& name) { return QDir::toNativeSeparators(name).toUtf8(); }
