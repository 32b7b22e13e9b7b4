// SPDX-License-Identifier: MIT
#include "files/SaveFile.h"

#include "files/FileErrors.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <linux/openat2.h>
#include <new>
#include <optional>
#include <sys/fsuid.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Plain POSIX and Linux calls, each relative to a folder held open: every
// name the system accepts works (a temporary name of our own is short, where
// Qt's would pass the 255-byte limit beside a long name), a name is bytes,
// and what was checked is what gets written.
//
// Names are resolved here a part at a time, as the kernel resolves them,
// because a save must not follow a link that another user planted in a
// shared folder such as /tmp (see MayFollow): the kernel guards against that
// only where the system is set to (fs.protected_symlinks), and a save that
// let the kernel resolve the name would write wherever the link points.

namespace {

// As many links as the kernel follows in one name before it gives up.
constexpr int kMaxLinkHops = 40;

// An open file descriptor, closed when it goes.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Some file systems (NFS) report a failed write only here. The
    // descriptor is gone after EINTR too.
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0 || errno == EINTR;
    }

  private:
    int fd_ = -1;
};

[[noreturn]] void CannotCreate(const QByteArray& fileName) { throw EFCreateError(fileName); }

// Who the system checks file access for (normally the effective user).
uid_t FileSystemUser() { return uid_t(::setfsuid(uid_t(-1))); }

// A folder like /tmp: anyone may add to it, and its sticky bit keeps each
// entry to its owner and the folder's.
bool Shared(const struct stat& folder) {
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

bool SharedFolder(int folder) {
    struct stat st {};
    return ::fstat(folder, &st) == 0 && Shared(st);
}

// The kernel's guard for shared folders (fs.protected_symlinks), held
// whatever the system's setting: a link in a shared folder is followed only
// when it belongs to whoever follows it or to the folder's owner. Anyone
// else's may have been planted there to send the save somewhere else.
bool MayFollow(int folder, const struct stat& link) {
    struct stat st {};
    return link.st_uid == FileSystemUser() ||
           (::fstat(folder, &st) == 0 && (!Shared(st) || st.st_uid == link.st_uid));
}

// Where a name leads: its folder, held open so that no later step can be
// sent elsewhere, the entry's name in that folder, and the entry as it was
// found (not followed), if there was one.
struct Place {
    Fd folder;
    QByteArray name;
    std::optional<struct stat> entry;
};

Fd OpenFolder(int base, const char* name) {
    return Fd(::openat(base, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Puts the parts of `path` before those still to be taken (`pending`, the
// next one last).
void TakeNext(std::vector<QByteArray>& pending, const QByteArray& path) {
    const QList<QByteArray> parts = path.split('/');
    for (auto part = parts.crbegin(); part != parts.crend(); ++part)
        pending.push_back(*part);
}

// Where `fileName` leads, resolved as the kernel resolves a name that is to
// be created, one part at a time: every part before the last is a folder or
// a link to one, `..` is the folder above the one reached so far (so
// `link/..` is the folder above the link's target, not the link's own), and
// a link at the end leads to the entry its target names, there or not.
// Nothing for a name that ends in a folder ("/", "pictures/", ".."), or one
// that leads nowhere: a missing folder, a loop, a link that MayFollow refuses.
std::optional<Place> Resolve(const QByteArray& fileName) {
    std::vector<QByteArray> pending;
    // A folder part without links is opened in one call that refuses links
    // (openat2, RESOLVE_NO_SYMLINKS) and so resolves it as the walk below
    // would; with a link in it, or where openat2 is missing, the walk.
    Fd folder;
    const qsizetype slash = fileName.lastIndexOf('/');
    if (slash >= 0) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS;
        const QByteArray part = slash == 0 ? QByteArray("/") : fileName.left(slash);
        folder = Fd(int(::syscall(SYS_openat2, AT_FDCWD, part.constData(), &how, sizeof how)));
    }
    if (folder) {
        pending.push_back(fileName.mid(slash + 1));
    } else {
        TakeNext(pending, fileName);
        folder = OpenFolder(AT_FDCWD, fileName.startsWith('/') ? "/" : ".");
    }
    for (int hops = 0; folder && !pending.empty();) {
        const QByteArray part = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (part.isEmpty() || part == "." || part == "..") {
            if (last)
                return std::nullopt;
            if (part == "..")
                folder = OpenFolder(folder.Get(), "..");
            continue;
        }
        // O_PATH | O_NOFOLLOW opens a link itself: its owner and its target
        // are read from the one entry, whatever happens to the name.
        Fd entry(::openat(folder.Get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!entry && last && errno == ENOENT)
            return Place{std::move(folder), part, std::nullopt};
        if (!entry || ::fstat(entry.Get(), &st) != 0)
            return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t size = ::readlinkat(entry.Get(), "", target, sizeof target);
            if (++hops > kMaxLinkHops || !MayFollow(folder.Get(), st) || size <= 0 ||
                size == ssize_t(sizeof target))
                return std::nullopt;
            if (target[0] == '/')
                folder = OpenFolder(AT_FDCWD, "/");
            TakeNext(pending, QByteArray(target, size));
        } else if (last) {
            return Place{std::move(folder), part, st};
        } else if (S_ISDIR(st.st_mode)) {
            folder = std::move(entry);
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool ReadAll(int fd, QByteArray& bytes) {
    try {
        for (;;) {
            if (bytes.size() == bytes.capacity())
                bytes.reserve(std::max<qsizetype>(4096, bytes.size() * 2));
            const qsizetype room = bytes.capacity() - bytes.size();
            const qsizetype at = bytes.size();
            bytes.resize(at + room);
            const ssize_t n = ::pread(fd, bytes.data() + at, std::size_t(room), off_t(at));
            bytes.resize(at + std::max<ssize_t>(n, 0));
            if (n == 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The names of the extended attributes a replacing file must carry over:
// all of them, POSIX ACLs (system.posix_acl_access) included, but the
// system's own (security.*: a security label, which the system gives a new
// file, and a program's capabilities, which a write takes away anyway).
std::optional<QList<QByteArray>> AttributeNames(int fd) {
    for (;;) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && errno == ENOTSUP)
            return QList<QByteArray>();
        if (size <= 0)
            return size == 0 ? std::optional(QList<QByteArray>()) : std::nullopt;
        QByteArray names(size, '\0');
        size = ::flistxattr(fd, names.data(), std::size_t(names.size()));
        if (size < 0 && errno == ERANGE)
            continue; // grown meanwhile
        if (size < 0)
            return std::nullopt;
        QList<QByteArray> kept;
        for (const QByteArray& name : names.left(size).split('\0'))
            if (!name.isEmpty() && !name.startsWith("security."))
                kept.append(name);
        return kept;
    }
}

std::optional<QByteArray> Attribute(int fd, const QByteArray& name) {
    for (;;) {
        ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, '\0');
        size = ::fgetxattr(fd, name.constData(), value.data(), std::size_t(value.size()));
        if (size < 0 && errno == ERANGE)
            continue;
        if (size < 0)
            return std::nullopt;
        value.truncate(size);
        return value;
    }
}

using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

std::optional<Attributes> ReadAttributes(int fd) {
    const std::optional<QList<QByteArray>> names = AttributeNames(fd);
    if (!names)
        return std::nullopt;
    Attributes out;
    for (const QByteArray& name : *names) {
        std::optional<QByteArray> value = Attribute(fd, name);
        if (!value)
            return std::nullopt;
        out.emplace_back(name, std::move(*value));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Gives `fd` exactly `wanted`: sets each, and removes what the file got of
// its own (the access ACL that a folder's default ACL gives a new file).
bool SetAttributes(int fd, const Attributes& wanted) {
    for (const auto& [name, value] : wanted)
        if (::fsetxattr(fd, name.constData(), value.constData(), std::size_t(value.size()), 0) != 0)
            return false;
    const std::optional<QList<QByteArray>> names = AttributeNames(fd);
    if (!names)
        return false;
    for (const QByteArray& name : *names)
        if (std::none_of(wanted.begin(), wanted.end(),
                         [&](const auto& w) { return w.first == name; }) &&
            ::fremovexattr(fd, name.constData()) != 0)
            return false;
    return true;
}

// A folder whose entries can be added to but never removed or replaced
// (chattr +a): a file there is rewritten in place, since a temporary file
// could neither be renamed over it nor taken away again.
bool AppendOnly(int folder) {
    struct statx st {};
    return ::statx(folder, "", AT_EMPTY_PATH, STATX_TYPE, &st) == 0 &&
           (st.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
           (st.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// ".plumero-" and six letters from `noise`: short enough to fit beside any
// name a folder can hold.
QByteArray TemporaryName(std::uint64_t noise) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = ".plumero-";
    for (int i = 0; i < 6; ++i, noise /= sizeof kLetters - 1)
        name += kLetters[noise % (sizeof kLetters - 1)];
    return name;
}

// The temporary name that every save to `name` tries first, so that a save
// finds and removes what one killed before it finished left there.
QByteArray TemporaryNameFor(const QByteArray& name) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : name)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    return TemporaryName(hash);
}

QByteArray RandomTemporaryName(int attempt) {
    std::uint64_t noise = 0;
    if (::getrandom(&noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise))
        noise = std::uint64_t(std::clock()) * 7919u + std::uint64_t(attempt) * 104729u;
    return TemporaryName(noise);
}

// Takes away a file of that temporary name left by a save that never
// finished: a regular file with no other link (a link elsewhere may be
// someone's file) and, in a shared folder, the saver's own (anyone may have
// put a file of that name there). True if the name is free now; otherwise
// errno is EEXIST, as for any name taken.
bool RemoveLeftover(int folder, const QByteArray& name) {
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink == 1 && (st.st_uid == FileSystemUser() || !SharedFolder(folder)) &&
        ::unlinkat(folder, name.constData(), 0) == 0)
        return true;
    errno = EEXIST;
    return false;
}

// Gives a file of the save's own, for the name `forName`, a name of its own
// through `give`, which fails with errno EEXIST where the name is taken:
// first TemporaryNameFor it, taking away what a killed save left there, then
// names of chance, so that a file someone else put under the fixed name
// costs the save nothing. The name given, or empty.
template <class Give> QByteArray GiveOwnName(int folder, const QByteArray& forName, Give give) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            attempt == 0 ? TemporaryNameFor(forName) : RandomTemporaryName(attempt);
        bool given = give(name);
        if (!given && errno == EEXIST && attempt == 0 && RemoveLeftover(folder, name))
            given = give(name);
        if (given)
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Takes the entry `name` out of `folder` if it is still the file `made`:
// whatever took the name meanwhile is left alone.
void UnlinkIfStill(int folder, const QByteArray& name, const struct stat& made) {
    struct stat now {};
    if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        ::unlinkat(folder, name.constData(), 0);
}

// Whether the system can give a nameless file a name: linkat through
// /proc/self/fd (AT_EMPTY_PATH would take a capability), so /proc must be
// there.
bool ProcFds() { return ::access("/proc/self/fd", X_OK) == 0; }

// A new file in `folder` that no one can see until it is complete: nameless
// (O_TMPFILE) where the file system allows it, so that a process killed
// before the file is in place leaves nothing of it; elsewhere, if `named`,
// under a temporary name (TemporaryNameFor the name it is for, or a random
// one). Whatever name it has is taken away again unless it was renamed.
class Temporary {
  public:
    Temporary(int folder, const QByteArray& forName, mode_t mode, bool named) : folder_(folder) {
        if (ProcFds()) {
            fd_ = Fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            nameless_ = fd_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL);
        }
        if (named && !nameless_)
            name_ = GiveOwnName(folder, forName, [&](const QByteArray& name) {
                fd_ = Fd(::openat(folder, name.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
                return bool(fd_);
            });
        if (fd_)
            ::fstat(fd_.Get(), &made_);
    }
    ~Temporary() {
        if (!name_.isEmpty())
            UnlinkIfStill(folder_, name_, made_);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    explicit operator bool() const { return bool(fd_); }
    int Get() const { return fd_.Get(); }
    bool Nameless() const { return nameless_; }
    // The file as it was made.
    const struct stat& Made() const { return made_; }
    // Reports a write that failed only now (see Fd::Close).
    bool Close() { return fd_.Close(); }

    // Gives the nameless file the name `name`, which must be free: never
    // through a link, and whatever appeared there meanwhile is left alone.
    bool Link(const QByteArray& name) {
        char path[40];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_.Get());
        return ::linkat(AT_FDCWD, path, folder_, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    // Gives a nameless file its temporary name, ready to be renamed.
    bool Name(const QByteArray& forName) {
        if (!nameless_)
            return true;
        name_ = GiveOwnName(folder_, forName, [&](const QByteArray& name) { return Link(name); });
        return !name_.isEmpty();
    }

    // Renames the named file over the entry `name`.
    bool RenameOver(const QByteArray& name) {
        if (::renameat(folder_, name_.constData(), folder_, name.constData()) != 0)
            return false;
        name_.clear();
        return true;
    }

    // Gives the complete file the name `name`, which must be free: linked
    // in if it is nameless, renamed without replacing anything otherwise.
    // Where the file system cannot rename on that condition (FUSE file
    // systems without it say EINVAL), it is renamed when the name is seen
    // free: in a folder shared with others, the sticky bit still keeps
    // another user's file of that name from being renamed over.
    bool NameAs(const QByteArray& name) {
        if (nameless_)
            return Link(name);
        int done =
            ::renameat2(folder_, name_.constData(), folder_, name.constData(), RENAME_NOREPLACE);
        if (done != 0 && errno == EINVAL) {
            struct stat st {};
            if (::fstatat(folder_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return false;
            }
            done = ::renameat(folder_, name_.constData(), folder_, name.constData());
        }
        if (done != 0)
            return false;
        name_.clear();
        return true;
    }

  private:
    int folder_;
    Fd fd_;
    bool nameless_ = false;
    QByteArray name_; // while the file has a temporary name
    struct stat made_ {};
};

// Removes the entry `name` of `folder` on the way out, if it is still the
// file that was made there, unless kept.
class Unmake {
  public:
    Unmake(int folder, const QByteArray& name, int fd) : folder_(folder), name_(name) {
        made_ = ::fstat(fd, &st_) == 0;
    }
    ~Unmake() {
        if (made_)
            UnlinkIfStill(folder_, name_, st_);
    }
    void Keep() { made_ = false; }
    Unmake(const Unmake&) = delete;
    Unmake& operator=(const Unmake&) = delete;

  private:
    int folder_;
    QByteArray name_;
    struct stat st_ {};
    bool made_;
};

// A new file: written nameless and linked in under its name once complete
// (fsync has reported any failed write), so that it is there whole or not
// at all. Where the file system makes no
// nameless files it is created under its name and written there (a process
// killed meanwhile leaves it short).
void WriteNewFile(const Place& place, const QByteArray& bytes, const QByteArray& fileName) {
    Temporary made(place.folder.Get(), place.name, 0666, false);
    if (made.Nameless()) {
        if (!made)
            CannotCreate(fileName);
        if (!WriteAll(made.Get(), bytes) || ::fsync(made.Get()) != 0)
            throw EWriteError();
        if (!made.Link(place.name))
            CannotCreate(fileName);
        return;
    }
    // O_EXCL: whatever appeared there meanwhile (a device, a FIFO, a link)
    // is left alone.
    Fd file(::openat(place.folder.Get(), place.name.constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                     0666));
    if (!file)
        CannotCreate(fileName);
    Unmake unmake(place.folder.Get(), place.name, file.Get());
    if (!WriteAll(file.Get(), bytes) || ::fsync(file.Get()) != 0 || !file.Close())
        throw EWriteError();
    unmake.Keep();
}

// The name of the backup that a rewrite in place keeps of the earlier
// picture beside it: the temporary name for the same name, and ".bmp", so
// that a user who finds it can open it.
QByteArray BackupNameFor(const QByteArray& name) { return TemporaryNameFor(name) + ".bmp"; }

// Makes sure that what is written to `folder`'s entries so far, names
// included, is on the disk (a stick pulled after this keeps them). File
// systems that cannot say so (some FUSE ones) are taken at their word.
void FlushFolder(int folder) {
    Fd entries(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries)
        ::fsync(entries.Get());
}

// The earlier picture kept whole beside the file while it is rewritten in
// place, under BackupNameFor its name, so that a save killed, a stick pulled
// or a disk filling up part way leaves the earlier picture there if not
// under its own name. It is named only once complete and on the disk, so a
// backup of that name, left by a save that never finished, always holds a
// whole picture: the one that save was replacing, which may be all that is
// left of it. Such a backup of the saver's own is kept as it is and taken
// for the earlier picture; a save that then puts its picture in place whole
// removes it.
class Backup {
  public:
    // Throws EFCreateError when the backup cannot be made (a read-only
    // folder, no inode), EWriteError when it cannot be written whole (the
    // disk full): either way before the earlier file is touched.
    Backup(int folder, const QByteArray& forName, const QByteArray& earlier,
           const QByteArray& fileName)
        : folder_(folder), name_(BackupNameFor(forName)) {
        if (const std::optional<QByteArray> left = Leftover()) {
            bytes_ = *left;
            return;
        }
        bytes_ = earlier;
        Temporary made(folder, forName, 0600, true);
        if (!made)
            CannotCreate(fileName);
        if (!WriteAll(made.Get(), bytes_) || ::fsync(made.Get()) != 0 ||
            (!made.Nameless() && !made.Close()))
            throw EWriteError();
        // The usual name taken by a file of someone else's: a name of chance.
        bool named = made.NameAs(name_);
        for (int attempt = 1; !named && errno == EEXIST && attempt < 100; ++attempt) {
            name_ = RandomTemporaryName(attempt) + ".bmp";
            named = made.NameAs(name_);
        }
        if (!named)
            CannotCreate(fileName);
        ::fstatat(folder, name_.constData(), &made_, AT_SYMLINK_NOFOLLOW);
        FlushFolder(folder);
    }
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // The earlier picture, as kept.
    const QByteArray& Bytes() const { return bytes_; }

    // Takes the backup away once the file holds a whole picture again.
    void Remove() { UnlinkIfStill(folder_, name_, made_); }

    // Removes a backup of the saver's own left for `name` by a save that
    // never finished, once the name holds a whole new picture.
    static void RemoveLeftover(int folder, const QByteArray& name) {
        Backup left(folder, name);
        if (left.Leftover())
            left.Remove();
    }

  private:
    Backup(int folder, const QByteArray& forName)
        : folder_(folder), name_(BackupNameFor(forName)) {}

    // The bytes of a backup of the saver's own under the usual name: a
    // regular file with no other link, read whole.
    std::optional<QByteArray> Leftover() {
        Fd file(
            ::openat(folder_, name_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        QByteArray bytes;
        if (!file || ::fstat(file.Get(), &made_) != 0 || !S_ISREG(made_.st_mode) ||
            made_.st_nlink != 1 || made_.st_uid != FileSystemUser() || !ReadAll(file.Get(), bytes))
            return std::nullopt;
        return bytes;
    }

    int folder_;
    QByteArray name_;
    QByteArray bytes_;
    struct stat made_ {};
};

// File systems whose files live on another machine, which keeps what the
// client cannot see (ACLs, attributes, other links to a file), so that a
// file put in place over the earlier one might not keep them: NFS, SMB
// (CIFS), and folders mounted over ssh (sshfs, a FUSE file system, told by
// its name in the mount table).
bool NetworkFolder(int folder) {
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(folder, &fs) != 0 || ::fstat(folder, &st) != 0)
        return false;
    constexpr unsigned long kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42,
                            kFuse = 0x65735546;
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type == kNfs || type == kSmb || type == kCifs || type == kSmb2)
        return true;
    if (type != kFuse)
        return false;
    // /proc/self/mountinfo: "id parent major:minor root point options ... - type source ..."
    const QByteArray device =
        QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
    Fd info(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    QByteArray table;
    if (!info || !ReadAll(info.Get(), table))
        return false;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() > 2 && fields[2] == device && dash > 0 && dash + 1 < fields.size())
            return fields[dash + 1] == "fuse.sshfs";
    }
    return false;
}

// Opens the earlier file `name` for rewriting, for reading too where we
// may, if it is still the regular file `earlier` (its entry as listed, or as
// opened before), whose fstat then fills `earlier`. Opening for writing is
// the permission check, as the kernel makes it (ACLs, root): write access to
// the folder alone would let us replace a file we may not write to.
// O_NONBLOCK and the fstat of what was opened: should the entry have become
// a FIFO or a device meanwhile, nothing waits and nothing is written.
bool OpenEarlier(int folder, const QByteArray& name, Fd& file, struct stat& earlier) {
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    file = Fd(::openat(folder, name.constData(), O_RDWR | kFlags));
    if (!file && errno == EACCES)
        file = Fd(::openat(folder, name.constData(), O_WRONLY | kFlags));
    struct stat st {};
    if (!file || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_dev != earlier.st_dev || st.st_ino != earlier.st_ino)
        return false;
    earlier = st;
    return true;
}

// A call whose failure shows in what it leaves (see HasAllOf).
void MayFail(int) {}

// Whether the new file `fd` has exactly the earlier file's owner, group,
// permissions and extended attributes (ACLs among them), as the system
// reports them now: nobody may get more access, and nothing may be lost.
bool HasAllOf(int fd, const struct stat& earlier, const Attributes& attributes) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == earlier.st_uid && st.st_gid == earlier.st_gid &&
           (st.st_mode & 07777) == (earlier.st_mode & 07777) && ReadAttributes(fd) == attributes;
}

// The new contents in a new file, put in place over the earlier file once
// complete, with the earlier file's owner, group, permissions and extended
// attributes (ACLs among them). False, with nothing changed, where that
// cannot be done: no file can be made in the folder, the new file does
// not have all of those exactly, or the file system will not rename over
// the earlier file (`earlierFile` is then that file, opened again).
//
// What decides is what the new file has, not whether each call to give it
// something succeeded: where the mount fixes the owner and the permissions
// (FAT, exFAT, NTFS through FUSE), the calls fail and every file has them
// all the same, so the file is put in place whole.
bool ReplaceWhole(const Place& place, Fd& earlierFile, const struct stat& earlier,
                  const QByteArray& bytes, const QByteArray& fileName) {
    const int folder = place.folder.Get();
    if (AppendOnly(folder))
        return false;
    const std::optional<Attributes> attributes = ReadAttributes(earlierFile.Get());
    if (!attributes)
        return false;
    Temporary made(folder, place.name, 0600, true);
    if (!made)
        return false;
    const int fd = made.Get();
    const struct stat& st = made.Made();
    // The owner first (fchown takes the set-ID bits away), then the
    // attributes, then the permissions (fchmod rewrites an ACL's mask from
    // them). The bits as they were: to root every file is writable, and a
    // 0444 file must stay 0444; the file stays open for writing.
    // Each call may fail where the mount fixes what it sets; whether the
    // file has it all is then read back.
    if (st.st_uid != earlier.st_uid || st.st_gid != earlier.st_gid)
        MayFail(::fchown(fd, earlier.st_uid, earlier.st_gid));
    MayFail(SetAttributes(fd, *attributes));
    MayFail(::fchmod(fd, earlier.st_mode & 07777));
    if (!HasAllOf(fd, earlier, *attributes))
        return false;
    if (!WriteAll(fd, bytes))
        throw EWriteError();
    // A write takes the set-user-ID and set-group-ID bits away from a writer
    // without the privilege to keep them; the file's owner may put them back.
    if ((earlier.st_mode & (S_ISUID | S_ISGID)) != 0) {
        MayFail(::fchmod(fd, earlier.st_mode & 07777));
        if (!HasAllOf(fd, earlier, *attributes))
            return false;
    }
    if (::fsync(fd) != 0)
        throw EWriteError();
    // A named file is closed first, for the file systems that report a
    // failed write only then; a nameless one cannot be given its name once
    // closed, and is on a file system that has reported everything by fsync.
    if (!made.Nameless() && !made.Close())
        throw EWriteError();
    // The earlier file is closed before it is replaced: FUSE file systems
    // keep a file removed while open under a hidden name until it is closed,
    // and one whose daemon stops first (a stick pulled) keeps it for good.
    earlierFile.Close();
    // Between these two, and only there, a process killed leaves the new
    // file under its temporary name; the next save to this name removes it.
    if (!made.Name(place.name))
        CannotCreate(fileName);
    if (made.RenameOver(place.name))
        return true;
    // Some FUSE file systems never rename over a file (fusefat 0.3 says
    // EEXIST): the temporary file goes, and the earlier one, opened again if
    // its name still holds it, is rewritten in place.
    struct stat again = earlier;
    if (errno != EEXIST || !OpenEarlier(folder, place.name, earlierFile, again))
        CannotCreate(fileName);
    return false;
}

// Cuts the file to `size` from `had`, unless it has that size already: FAT
// through FUSE refuses to "change" a file to the size it has (EPERM).
bool CutTo(int fd, qsizetype had, qsizetype size) {
    return had == size || ::ftruncate(fd, off_t(size)) == 0;
}

// The new contents written over the earlier ones in the same file, which
// keeps its links, owner, permissions and attributes, as no new file could.
// The earlier picture is kept whole in a Backup beside it first; a write
// that fails (a full disk, a size limit, copy-on-write out of space) puts
// the earlier bytes back, and if that fails too, the backup stays, holding
// them. A file we may write but not read cannot be backed up, nor one in a
// folder where the backup could not be taken away again (append-only), nor
// one in a folder where no file can be made (read-only, out of inodes): the
// save is refused, with the file untouched.
void RewriteInPlace(const Place& place, const Fd& file, const struct stat& earlierStat,
                    bool readable, const QByteArray& bytes, const QByteArray& fileName) {
    const int fd = file.Get();
    QByteArray earlier;
    if (!readable || !ReadAll(fd, earlier) || AppendOnly(place.folder.Get()))
        CannotCreate(fileName);
    Backup backup(place.folder.Get(), place.name, earlier, fileName);
    // A write takes the set-user-ID and set-group-ID bits away from a writer
    // without the privilege to keep them; the file's owner may put them back.
    // Nothing else is set: a mode read through a network file system's cache
    // may be out of date.
    const auto keepMode = [&] {
        struct stat now {};
        if ((earlierStat.st_mode & (S_ISUID | S_ISGID)) != 0 && ::fstat(fd, &now) == 0 &&
            now.st_mode != earlierStat.st_mode)
            ::fchmod(fd, earlierStat.st_mode & 07777);
    };
    // The file's length as read, not as a cache may report it.
    if (WriteAll(fd, bytes) && CutTo(fd, std::max(earlier.size(), bytes.size()), bytes.size())) {
        keepMode();
        if (::fsync(fd) == 0) {
            backup.Remove();
            return;
        }
    }
    struct stat now {};
    if (WriteAll(fd, backup.Bytes()) && ::fstat(fd, &now) == 0 &&
        CutTo(fd, qsizetype(now.st_size), backup.Bytes().size()) && ::fsync(fd) == 0)
        backup.Remove();
    keepMode();
    throw EWriteError();
}

} // namespace

void SaveFile(const QByteArray& fileName, const QByteArray& bytes) {
    // A NUL would end the name early; a name of PATH_MAX bytes or more is
    // one the system refuses.
    if (fileName.isEmpty() || fileName.size() >= PATH_MAX || fileName.contains('\0'))
        CannotCreate(fileName);
    const std::optional<Place> place = Resolve(fileName);
    if (!place)
        CannotCreate(fileName);
    const int folder = place->folder.Get();
    if (!place->entry) {
        WriteNewFile(*place, bytes, fileName);
        return;
    }
    // Only a regular file is replaced: a folder, a device, a FIFO or a socket
    // of that name is refused and never opened.
    const struct stat& listed = *place->entry;
    if (!S_ISREG(listed.st_mode))
        CannotCreate(fileName);

    Fd file;
    struct stat earlier = listed;
    if (!OpenEarlier(folder, place->name, file, earlier))
        CannotCreate(fileName);
    const bool readable = (::fcntl(file.Get(), F_GETFL) & O_ACCMODE) == O_RDWR;

    // A file with more than one hard link is rewritten in place, since a
    // rename would cut the other links off the new contents; so is one on a
    // file system whose server may keep links, ACLs and attributes that the
    // client cannot see. In a shared folder such a link may have been
    // planted by another user, to a file elsewhere that the saver may write
    // (where the system lets anyone link to any file): nothing tells it from
    // the saver's own, so it is refused.
    if (earlier.st_nlink > 1 && SharedFolder(folder))
        CannotCreate(fileName);
    if (earlier.st_nlink > 1 || NetworkFolder(folder) ||
        !ReplaceWhole(*place, file, earlier, bytes, fileName))
        RewriteInPlace(*place, file, earlier, readable, bytes, fileName);
    else
        Backup::RemoveLeftover(folder, place->name);
}
