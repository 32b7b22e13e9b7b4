// SPDX-License-Identifier: MIT
#include "FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Throws with strerror(errno) appended, so it must run straight after the call whose errno it
// reports, before anything else can change errno.
void Must(bool done, const std::string& what) {
    if (!done)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The extended attributes of what `fd` holds open (O_PATH will do).
QByteArray Attributes(int fd) {
    // Path calls through /proc/self/fd reach what the descriptor holds, so the descriptor may have
    // been opened with O_PATH.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    char names[8192];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    // A file system that keeps no extended attributes gives an empty list (a size of 0), not a
    // failure.
    Must(size >= 0 || errno == ENOTSUP, "listxattr");
    std::vector<QByteArray> kept;
    // The names come back to back, each ended by a NUL, so splitting leaves a trailing empty
    // piece, which is skipped; "security." names are left out.
    for (const QByteArray& name : QByteArray(names, int(std::max<ssize_t>(size, 0))).split('\0'))
        if (!name.isEmpty() && !name.startsWith("security."))
            kept.push_back(name);
    // Sorted, so two listings of the same attributes compare equal whatever order the system lists
    // them in.
    std::sort(kept.begin(), kept.end());
    QByteArray out;
    for (const QByteArray& name : kept) {
        char value[8192];
        const ssize_t n = ::getxattr(path.c_str(), name.constData(), value, sizeof value);
        Must(n >= 0, "getxattr " + name.toStdString());
        // One line per attribute, the value in hex: the bytes 02 00 00 00 give "name=02000000".
        out += name + '=' + QByteArray(value, int(n)).toHex() + '\n';
    }
    return out;
}

// Recursive: each key is the path from the top folder, so "sub" inside "shared" is stored as
// "shared/sub".
void List(int folder, const QByteArray& prefix, bool attributes, FolderListing& out) {
    // Reopening "." gives a readable descriptor even when `folder` is O_PATH; fdopendir takes it
    // over, and closedir closes it.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Must(fd >= 0, "open a folder to list");
    DIR* dir = ::fdopendir(fd);
    Must(dir != nullptr, "fdopendir");
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // A link is recorded as itself and never followed, so a listing never reaches outside the
        // folder.
        Must(::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0,
             "lstat " + name.toStdString());
        // Fifos, devices and sockets are recorded by these stat fields alone, with no data.
        FolderEntry entry{st.st_mode, st.st_uid, st.st_gid, st.st_nlink,
                          st.st_rdev, st.st_ino, {},        {}};
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            // readlinkat writes no NUL, so exactly n bytes are kept.
            const ssize_t n = ::readlinkat(fd, name.constData(), target, sizeof target);
            Must(n >= 0, "readlink " + name.toStdString());
            entry.data = QByteArray(target, int(n));
        } else if (S_ISREG(st.st_mode)) {
            // O_NOFOLLOW makes a name that was swapped for a link after the fstatat fail to open,
            // rather than have its target read.
            const int file = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            Must(file >= 0, "open " + name.toStdString());
            char buffer[8192];
            for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
                entry.data.append(buffer, int(n));
            if (attributes)
                entry.attributes = Attributes(file);
            ::close(file);
        } else if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            Must(sub >= 0, "open " + name.toStdString());
            if (attributes)
                entry.attributes = Attributes(sub);
            List(sub, prefix + name + '/', attributes, out);
            ::close(sub);
        }
        out[prefix + name] = entry;
    }
    ::closedir(dir);
}

} // namespace

FolderListing ListFolder(const QByteArray& folder, bool attributes) {
    FolderListing out;
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Must(fd >= 0, "open " + folder.toStdString());
    List(fd, "", attributes, out);
    ::close(fd);
    return out;
}

// Returns the first failure's message, or "" when everything went; it goes on past failures.
// `keep` spares one name at this level only.
std::string RemoveContents(int folder, const char* keep) {
    std::string failure;
    const auto note = [&](const std::string& what) {
        if (failure.empty())
            failure = what + ": " + std::strerror(errno);
    };
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        note("open a folder to empty");
        if (fd >= 0)
            ::close(fd);
        return failure;
    }
    // Names are gathered first, so removing entries does not disturb readdir.
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0 &&
            !(keep && std::strcmp(d->d_name, keep) == 0))
            names.emplace_back(d->d_name);
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            note("lstat " + name);
            continue;
        }
        // A folder made read-only must be writable before its entries can be removed.
        if (S_ISDIR(st.st_mode)) {
            // Made writable to be emptied; if it cannot be, emptying says so.
            if (::fchmodat(fd, name.c_str(), 0755, 0) != 0)
                note("chmod " + name);
            const int sub = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0) {
                // Nothing is kept below the top level; an inner failure is reported only if none
                // came before.
                const std::string inside = RemoveContents(sub);
                if (failure.empty())
                    failure = inside;
                ::close(sub);
            } else {
                note("open " + name);
            }
        }
        // Removing a folder fails if anything inside it is left, and that is noted.
        if (::unlinkat(fd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
            note("remove " + name);
    }
    ::closedir(dir);
    return failure;
}

// Non-printable bytes become \xNN, so "\n" shows as "\x0a"; with most at 64, a 100-byte value
// shows 64 bytes, then "... (100 bytes)".
std::string Printable(const QByteArray& bytes, qsizetype most) {
    std::string out;
    for (const char c : bytes.left(most)) {
        if (c >= 0x20 && c < 0x7f) {
            out += c;
        } else {
            char hex[8];
            // Cast through unsigned char so that a byte such as 0xe9 prints as "e9" rather than
            // sign-extended.
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(static_cast<unsigned char>(c)));
            out += hex;
        }
    }
    return bytes.size() > most ? out + "... (" + std::to_string(bytes.size()) + " bytes)" : out;
}
