// SPDX-License-Identifier: MIT
#include "files/NativePath.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace {

QByteArray WorkingFolder() {
    for (std::size_t size = 256;; size *= 2) {
        const auto buffer = std::make_unique<char[]>(size);
        if (::getcwd(buffer.get(), size))
            return QByteArray(buffer.get());
        if (errno != ERANGE)
            return {}; // removed, or unreachable: the name stays relative
    }
}

// The one entry of `folder` that Qt would show as `part`, or nothing.
QByteArray EntryShownAs(const QByteArray& folder, const QString& part) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return {};
    QByteArray found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (QFile::decodeName(name) == part && ++matches == 1)
            found = name;
    }
    return matches == 1 ? found : QByteArray();
}

} // namespace

QByteArray AbsoluteNativePath(const QByteArray& name) {
    if (name.startsWith('/'))
        return name;
    const QByteArray folder = WorkingFolder();
    return folder.isEmpty() ? name : folder + (folder.endsWith('/') ? "" : "/") + name;
}

QByteArray RecoverNativePath(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter))
        return QFile::encodeName(path);
    QByteArray native = path.startsWith('/') ? "/" : "";
    const QStringList parts = path.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty())
            continue;
        QByteArray bytes;
        if (part.contains(QChar::ReplacementCharacter))
            bytes = EntryShownAs(native.isEmpty() ? QByteArray(".") : native, part);
        if (bytes.isEmpty())
            bytes = QFile::encodeName(part);
        if (!native.isEmpty() && !native.endsWith('/'))
            native += '/';
        native += bytes;
    }
    if (path.endsWith('/') && !native.endsWith('/'))
        native += '/';
    return native;
}

QByteArray EncodeNativeName(const QString& name) { return QFile::encodeName(name); }
