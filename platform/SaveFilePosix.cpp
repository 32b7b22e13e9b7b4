// SPDX-License-Identifier: MIT
#include "SaveFile.h"

#include "FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Plain POSIX calls, each relative to a folder held open: every name the
// system accepts works (a temporary name of our own is short, where Qt's
// would pass the 255-byte limit beside a long name), a name is bytes, and
// what was checked is what gets written.

namespace {

// As many links as the kernel follows in one path before it gives up.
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

// Where a name leads: its folder, held open so that no later step can be
// sent elsewhere, and the entry's name in that folder.
struct Place {
    Fd folder;
    QByteArray name;
};

// Opens the folder part of `path` (relative to `base`). False for a name
// with no last part ("/", "pictures/"): that is a folder.
bool Enter(int base, const QByteArray& path, Place& place) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : path.left(slash);
    place.name = path.mid(slash + 1);
    place.folder = Fd(::openat(base, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return place.folder && !place.name.isEmpty();
}

// The entry the data is meant for, at the end of any chain of symbolic
// links: writing there keeps the links, where replacing the name itself
// would turn a link into a plain file. A dangling link gives the entry it
// points at. Nothing for a loop or a folder that is not there.
std::optional<Place> Resolve(const QByteArray& fileName) {
    Place place;
    if (!Enter(AT_FDCWD, fileName, place))
        return std::nullopt;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::fstatat(place.folder.Get(), place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            return place;
        char target[PATH_MAX];
        const ssize_t size =
            ::readlinkat(place.folder.Get(), place.name.constData(), target, sizeof target);
        Place next;
        if (hops == kMaxLinkHops || size <= 0 || size == ssize_t(sizeof target) ||
            !Enter(place.folder.Get(), QByteArray(target, size), next))
            return std::nullopt;
        place = std::move(next);
    }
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

// A new entry in `folder` with a short name of our own (".plumero-" and six
// letters), so that it fits beside any name the folder can hold.
Fd CreateTemporary(int folder, QByteArray& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[6];
        if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise))
            for (unsigned char& c : noise)
                c = static_cast<unsigned char>(std::clock() + attempt * 7 + (&c - noise) * 13);
        name = ".plumero-";
        for (const unsigned char c : noise)
            name += kLetters[c % (sizeof kLetters - 1)];
        Fd fd(::openat(folder, name.constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST)
            return fd;
    }
    return Fd();
}

// Removes the entry `name` of `folder` on the way out, if it is still the
// file that was made there, unless kept.
class Unmake {
  public:
    Unmake(int folder, const QByteArray& name, int fd) : folder_(folder), name_(name) {
        made_ = ::fstat(fd, &st_) == 0;
    }
    ~Unmake() {
        struct stat now {};
        if (made_ && ::fstatat(folder_, name_.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st_.st_dev && now.st_ino == st_.st_ino)
            ::unlinkat(folder_, name_.constData(), 0);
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

void WriteNewFile(const Place& place, const QByteArray& bytes, const QByteArray& fileName) {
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

// The new contents in a temporary file, renamed over the earlier file once
// complete, with the earlier file's owner, group and permissions. False,
// with nothing changed, where that cannot be done: no temporary file can be
// made in the folder, or the owner or group cannot be given to it.
bool ReplaceWhole(const Place& place, const struct stat& earlier, const QByteArray& bytes,
                  const QByteArray& fileName) {
    QByteArray tempName;
    Fd temp = CreateTemporary(place.folder.Get(), tempName);
    if (!temp)
        return false;
    Unmake unmake(place.folder.Get(), tempName, temp.Get());
    struct stat made {};
    if (::fstat(temp.Get(), &made) != 0)
        return false;
    if ((made.st_uid != earlier.st_uid || made.st_gid != earlier.st_gid) &&
        ::fchown(temp.Get(), earlier.st_uid, earlier.st_gid) != 0)
        return false;
    // After fchown, which may clear the set-id bits. The bits as they are:
    // to root every file is writable, and a 0444 file must stay 0444.
    if (::fchmod(temp.Get(), earlier.st_mode & 07777) != 0)
        return false;
    if (!WriteAll(temp.Get(), bytes) || ::fsync(temp.Get()) != 0 || !temp.Close())
        throw EWriteError();
    if (::renameat(place.folder.Get(), tempName.constData(), place.folder.Get(),
                   place.name.constData()) != 0)
        CannotCreate(fileName);
    unmake.Keep();
    return true;
}

// The new contents written over the earlier ones in the same file. The
// earlier bytes are kept in memory and written back if writing fails; that
// can fail too (the same full disk or size limit), and the file is then left
// changed. A file we may write but not read is rewritten with nothing kept.
void RewriteInPlace(const Fd& file, bool readable, const QByteArray& bytes,
                    const QByteArray& fileName) {
    const int fd = file.Get();
    QByteArray earlier;
    if (readable && !ReadAll(fd, earlier))
        CannotCreate(fileName);
    if (WriteAll(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0)
        return;
    if (readable && WriteAll(fd, earlier))
        if (::ftruncate(fd, off_t(earlier.size())) == 0)
            ::fsync(fd);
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
    const char* name = place->name.constData();

    struct stat listed {};
    if (::fstatat(folder, name, &listed, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            CannotCreate(fileName);
        WriteNewFile(*place, bytes, fileName);
        return;
    }
    // Only a regular file is replaced: a folder, a device, a FIFO or a socket
    // of that name is refused and never opened.
    if (!S_ISREG(listed.st_mode))
        CannotCreate(fileName);

    // Opening for writing is the permission check, as the kernel makes it
    // (ACLs, root): write access to the folder alone would let us replace a
    // file we may not write to. O_NONBLOCK and the fstat of what was opened:
    // should the entry have become a FIFO or a device meanwhile, nothing
    // waits and nothing is written.
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    bool readable = true;
    Fd file(::openat(folder, name, O_RDWR | kFlags));
    if (!file && errno == EACCES) {
        readable = false;
        file = Fd(::openat(folder, name, O_WRONLY | kFlags));
    }
    struct stat earlier {};
    if (!file || ::fstat(file.Get(), &earlier) != 0 || !S_ISREG(earlier.st_mode) ||
        earlier.st_dev != listed.st_dev || earlier.st_ino != listed.st_ino)
        CannotCreate(fileName);

    // A rename would cut the other hard links off the new contents.
    if (earlier.st_nlink > 1 || !ReplaceWhole(*place, earlier, bytes, fileName))
        RewriteInPlace(file, readable, bytes, fileName);
}
