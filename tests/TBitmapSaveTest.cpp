// SPDX-License-Identifier: MIT
// Every kind of place a picture can be saved to, in one table: what lies
// there beforehand, who saves, and how the save must end. Each row runs in a
// process of its own, which as root also has a mount namespace of its own
// (for a small full file system) that goes with it. That process lays the
// row out as root, takes stock of the folder, lets a child of its own save
// (as nobody where permissions matter, under a file size limit where the
// row has one), then takes stock again: on failure everything must be as it
// was, byte for byte and node for node; on success only the files named in
// the row may have changed, each holding the new picture and keeping its
// permissions, owner and links; never is anything left behind.
//
// Beside the table: saves killed at every one of their system calls in turn,
// and root saving while another user swaps links in and out of a shared
// folder.
#include "files/FileErrors.h"
#include "files/SaveFile.h"
#include "platform/BmpWriter.h"
#include "platform/TBitmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <linux/fs.h>
#include <map>
#include <new>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kSomeoneElse = 65533; // neither root nor the one who saves

bool Root() { return ::geteuid() == 0; }

TBitmap Picture() {
    TBitmap picture(24);
    picture.SetWidth(48);
    picture.SetHeight(32); // 6,198 bytes: two pages of a file system
    return picture;
}
const QByteArray kPicture = EncodeBmp(Picture().Image(), 24);

// What was there before the save: longer than the new file, so a file
// rewritten in place and not cut to its new length would still show it.
const QByteArray kEarlier = QByteArray("an earlier picture\n").repeated(400);
// Shorter than the new file: one page, where the new file needs two.
const QByteArray kShortEarlier = "a short earlier picture\n";

// A row could not be run here (not root, no file system support).
struct Skip : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// A mount namespace of this process's own, in which what it mounts reaches
// no other: every mount it can see made private. In a chroot "/" is no
// mount of its own, so there they are taken one by one from mountinfo (which
// lists only the mounts inside the chroot, the only ones a mount here can
// be made on).
bool OwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;
    std::ifstream info("/proc/self/mountinfo");
    bool any = false;
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, escaped, point;
        fields >> id >> parent >> device >> root >> escaped;
        // Spaces and the like are written as three octal digits after '\'.
        for (std::size_t i = 0; i < escaped.size(); ++i)
            if (escaped[i] == '\\' && i + 3 < escaped.size()) {
                point += char(std::stoi(escaped.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += escaped[i];
            }
        if (::mount(nullptr, point.c_str(), nullptr, MS_PRIVATE, nullptr) != 0)
            return false;
        any = true;
    }
    return any;
}

void Must(bool done, const std::string& what) {
    if (!done)
        throw std::runtime_error(Errno(what));
}

// Who owns what is laid out, and who saves: "me" is whoever runs the test;
// the saver is nobody when that is root, and me otherwise.
enum class Who { Me, Saver, SomeoneElse };

uid_t SaverId() { return Root() ? kNobody : ::geteuid(); }

// Lays a row out in its folder. Names are bytes, relative to the folder.
class Layout {
  public:
    explicit Layout(QByteArray folder) : folder_(std::move(folder)) {}
    const QByteArray& Folder() const { return folder_; }
    QByteArray Path(const QByteArray& name) const { return folder_ + '/' + name; }

    void File(const QByteArray& name, const QByteArray& bytes = kEarlier, mode_t mode = 0644,
              Who owner = Who::Saver) const {
        const int fd =
            ::open(Path(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        Must(fd >= 0, "create " + name.toStdString());
        const bool written =
            ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
        ::close(fd);
        Must(written, "write " + name.toStdString());
        Own(name, owner);
        Mode(name, mode);
    }
    void Dir(const QByteArray& name, mode_t mode = 0755, Who owner = Who::Saver) const {
        Must(::mkdir(Path(name).constData(), 0700) == 0, "mkdir " + name.toStdString());
        Own(name, owner);
        Mode(name, mode);
    }
    void Link(const QByteArray& name, const QByteArray& target, Who owner = Who::Saver) const {
        Must(::symlink(target.constData(), Path(name).constData()) == 0,
             "symlink " + name.toStdString());
        Own(name, owner);
    }
    void HardLink(const QByteArray& name, const QByteArray& existing) const {
        Must(::link(Path(existing).constData(), Path(name).constData()) == 0, "link");
    }
    void Fifo(const QByteArray& name) const {
        Must(::mkfifo(Path(name).constData(), 0666) == 0, "mkfifo");
    }
    // A copy of /dev/null: the same numbers under another name.
    void Device(const QByteArray& name) const {
        NeedRoot("mknod");
        Must(::mknod(Path(name).constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0, "mknod");
    }
    void Mode(const QByteArray& name, mode_t mode) const {
        Must(::chmod(Path(name).constData(), mode) == 0, "chmod " + name.toStdString());
    }
    void Own(const QByteArray& name, Who owner) const {
        if (owner == Who::SomeoneElse)
            NeedRoot("a file of another user");
        const uid_t id = owner == Who::SomeoneElse ? kSomeoneElse : kNobody;
        if (Root() && owner != Who::Me)
            Must(::lchown(Path(name).constData(), id, id) == 0, "chown " + name.toStdString());
    }
    // A POSIX ACL as the system stores it: (tag, permissions, id) entries,
    // in the order of their tags. `folderDefault`: the one a folder gives
    // to what is made in it.
    struct AclEntry {
        std::uint16_t tag, permissions;
        std::uint32_t id = 0xffffffff;
    };
    static constexpr std::uint16_t kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10,
                                   kOthers = 0x20;
    void Acl(const QByteArray& name, std::initializer_list<AclEntry> entries,
             bool folderDefault = false) const {
        QByteArray value("\x02\0\0\0", 4); // the format's version, little-endian
        for (const AclEntry& e : entries)
            for (const std::uint32_t field : {std::uint32_t(e.tag | e.permissions << 16), e.id})
                for (int byte = 0; byte < 4; ++byte)
                    value += char(field >> 8 * byte & 0xff);
        Attribute(name, folderDefault ? "system.posix_acl_default" : "system.posix_acl_access",
                  value);
    }
    void Attribute(const QByteArray& name, const char* key, const QByteArray& value) const {
        if (::lsetxattr(Path(name).constData(), key, value.constData(), std::size_t(value.size()),
                        0) != 0) {
            if (errno == ENOTSUP)
                throw Skip(Errno(std::string("this file system keeps no ") + key));
            Must(false, std::string("set ") + key + " on " + name.toStdString());
        }
    }
    void AppendOnly(const QByteArray& name) {
        NeedRoot("chattr +a");
        const int fd = ::open(Path(name).constData(), O_RDONLY | O_CLOEXEC);
        Must(fd >= 0, "open " + name.toStdString());
        int flags = 0;
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
        if (!set)
            throw Skip(Errno("this file system keeps no append-only flag"));
        appendOnly_.push_back(name);
    }
    // A small tmpfs (8 pages, 16 inodes), mounted in this process's own
    // mount namespace, so that it goes when the process does.
    void SmallFileSystem(const QByteArray& name) const {
        if (!namespaced_)
            throw Skip("a file system of our own takes root (a mount namespace)");
        Dir(name, 0755, Who::Me);
        Must(::mount("plumero", Path(name).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                     "size=32k,nr_inodes=16,mode=0777") == 0,
             "mount tmpfs");
    }
    // Fills the file system of the folder `name`: its space, its inodes.
    void Fill(const QByteArray& name, bool space, bool inodes) const {
        if (space) {
            const int fd = ::open(Path(name + "/filler").constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            Must(fd >= 0, "create the filler");
            const QByteArray page(4096, 'f');
            while (::write(fd, page.constData(), std::size_t(page.size())) > 0) {
            }
            ::close(fd);
        }
        for (int i = 0; inodes; ++i) {
            const int fd = ::open(Path(name + "/i" + QByteArray::number(i)).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                Must(errno == ENOSPC, "fill the inodes");
                break;
            }
            ::close(fd);
        }
    }
    // Makes the nested folders of `relative` (see DeepFolders) step by
    // step, since the whole path may be too long for the system.
    void Folders(const QByteArray& relative) const {
        int fd = ::open(folder_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const QByteArray& part : relative.split('/')) {
            Must(fd >= 0 && ::mkdirat(fd, part.constData(), 0755) == 0, "a deep folder");
            if (Root())
                Must(::fchownat(fd, part.constData(), kNobody, kNobody, 0) == 0, "chown");
            const int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        Must(fd >= 0, "a deep folder");
        ::close(fd);
    }
    // What a row leaves must not stop the folder being removed.
    void Undo() const {
        for (const QByteArray& name : appendOnly_) {
            const int fd = ::open(Path(name).constData(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_APPEND_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
    }

    static void NeedRoot(const char* what) {
        if (!Root())
            throw Skip(std::string(what) + " takes root");
    }

    bool namespaced_ = false;

  private:
    QByteArray folder_;
    std::vector<QByteArray> appendOnly_;
};

// One entry of the folder as the system has it.
struct Entry {
    mode_t mode; // type and permission bits
    uid_t uid;
    gid_t gid;
    nlink_t nlink;
    dev_t rdev;
    ino_t ino;
    QByteArray data;       // a file's bytes, a link's target
    QByteArray attributes; // extended attributes, ACLs among them (Attributes)
    bool operator==(const Entry&) const = default;
};
using Listing = std::map<QByteArray, Entry>;

// The extended attributes of what `fd` holds open (O_PATH will do), one
// "name=hex value" line each, but for the system's own labels (security.*),
// which a new file gets from the system.
QByteArray Attributes(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    char names[8192];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    Must(size >= 0 || errno == ENOTSUP, "listxattr");
    std::vector<QByteArray> kept;
    for (const QByteArray& name : QByteArray(names, int(std::max<ssize_t>(size, 0))).split('\0'))
        if (!name.isEmpty() && !name.startsWith("security."))
            kept.push_back(name);
    std::sort(kept.begin(), kept.end());
    QByteArray out;
    for (const QByteArray& name : kept) {
        char value[8192];
        const ssize_t n = ::getxattr(path.c_str(), name.constData(), value, sizeof value);
        Must(n >= 0, "getxattr " + name.toStdString());
        out += name + '=' + QByteArray(value, int(n)).toHex() + '\n';
    }
    return out;
}

// Everything under the folder, opened folder by folder so that no path is
// too long; only regular files are opened, so nothing waits on a FIFO.
void Take(int folder, const QByteArray& prefix, Listing& out) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Must(fd >= 0, "open a folder to list");
    DIR* dir = ::fdopendir(fd);
    Must(dir != nullptr, "fdopendir");
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        Must(::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0, "lstat");
        Entry entry{st.st_mode, st.st_uid, st.st_gid, st.st_nlink, st.st_rdev, st.st_ino, {}, {}};
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(fd, name.constData(), target, sizeof target);
            entry.data = QByteArray(target, int(std::max<ssize_t>(n, 0)));
        } else if (S_ISREG(st.st_mode)) {
            const int file = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            Must(file >= 0, "open a file to read");
            char buffer[8192];
            for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
                entry.data.append(buffer, int(n));
            entry.attributes = Attributes(file);
            ::close(file);
        } else if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            Must(sub >= 0, "open a folder");
            entry.attributes = Attributes(sub);
            Take(sub, prefix + name + '/', out);
            ::close(sub);
        }
        out[prefix + name] = entry;
    }
    ::closedir(dir);
}

Listing Take(const QByteArray& folder) {
    Listing out;
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Must(fd >= 0, "open the folder");
    Take(fd, "", out);
    ::close(fd);
    return out;
}

std::string Printable(const QByteArray& name) {
    std::string out;
    for (const char c : name.left(60)) {
        if (c >= 0x20 && c < 0x7f) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(static_cast<unsigned char>(c)));
            out += hex;
        }
    }
    return name.size() > 60 ? out + "..." : out;
}

// How a save must end.
enum class End {
    New,          // the named files appear, holding the picture
    Replaced,     // through a new file renamed over the earlier one
    InPlace,      // the earlier file rewritten: the same inode
    CannotCreate, // "Cannot create file <the name, in full>", nothing changed
    WriteError,   // "Stream write error", nothing changed
};

struct Row {
    std::string what;
    std::function<void(Layout&)> lay;
    QByteArray name; // saved to, relative to the row's folder
    End end;
    QList<QByteArray> files = {}; // New, Replaced, InPlace: those holding the picture afterwards
    Who saver = Who::Saver;       // Me or Saver
    rlim_t sizeLimit = RLIM_INFINITY;
    bool relative = false; // the name given as it stands, from the row's folder
    bool noProc = false;   // saved with /proc hidden: files without a name cannot be linked in
};

std::string Differences(const Listing& before, const Listing& after, const Row& row) {
    std::string out;
    const auto note = [&](const QByteArray& name, const char* what) {
        out += Printable(name) + ": " + what + "\n";
    };
    const auto holdsPicture = [&](const QByteArray& name, const Entry& e) {
        if (!S_ISREG(e.mode) || e.data != kPicture)
            note(name, e.data == kEarlier || e.data == kShortEarlier ? "holds the earlier bytes"
                                                                     : "holds neither picture");
    };
    for (const auto& [name, was] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            note(name, "is gone");
            continue;
        }
        const Entry& now = found->second;
        if (!row.files.contains(name)) {
            if (!(now == was))
                note(name, now.data == was.data ? "changed its node" : "changed");
            continue;
        }
        holdsPicture(name, now);
        if (now.mode != was.mode || now.uid != was.uid || now.gid != was.gid ||
            now.nlink != was.nlink)
            note(name, "lost its permissions, owner or links");
        if (now.attributes != was.attributes)
            note(name, "changed its ACL or extended attributes");
        if (row.end == End::InPlace && now.ino != was.ino)
            note(name, "was replaced, not rewritten in place");
    }
    for (const auto& [name, now] : after) {
        if (before.count(name))
            continue;
        if (!row.files.contains(name)) {
            note(name, "was left behind");
            continue;
        }
        holdsPicture(name, now);
        const uid_t saver = row.saver == Who::Me ? ::geteuid() : SaverId();
        if (now.mode != (S_IFREG | 0644) || now.uid != saver)
            note(name, "is not a plain 0644 file of the saver's");
    }
    for (const QByteArray& name : row.files)
        if (!after.count(name))
            note(name, "does not exist");
    return out;
}

// What a row came to: 'S' saved, 'C' EFCreateError, 'W' EWriteError, 'K'
// skipped, 'X' the row could not run; the error's text; what changed that
// should not have.
struct Result {
    char kind = 'X';
    std::string message, differences;
};

// The save itself, in a child of the row's process: it can give up root,
// lower its file size limit or change folder without touching the rest.
Result Save(const Row& row, const QByteArray& folder) {
    int fds[2];
    Must(::pipe(fds) == 0, "pipe");
    const pid_t pid = ::fork();
    Must(pid >= 0, "fork");
    if (pid == 0) {
        ::close(fds[0]);
        const auto report = [&](char kind, const std::string& text) {
            const std::string line = kind + text;
            [[maybe_unused]] const auto n = ::write(fds[1], line.data(), line.size());
            ::_exit(0);
        };
        ::umask(022);
        std::signal(SIGXFSZ, SIG_IGN); // as the program does
        if (row.noProc && !Root())
            report('K', "hiding /proc takes root (a mount namespace)");
        if (row.noProc &&
            (!OwnMountNamespace() || ::mount("plumero", "/proc", "tmpfs",
                                             MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") != 0))
            report('X', Errno("hide /proc"));
        if (row.saver == Who::Saver && Root() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            report('X', Errno("cannot become nobody"));
        const rlimit limit{row.sizeLimit, row.sizeLimit};
        if (row.sizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            report('X', Errno("setrlimit"));
        if (row.relative && ::chdir(folder.constData()) != 0)
            report('X', Errno("chdir"));
        try {
            Picture().SaveToFile(row.relative ? row.name : folder + '/' + row.name);
            report('S', "");
        } catch (const EFCreateError& e) {
            report('C', e.what());
        } catch (const EWriteError& e) {
            report('W', e.what());
        } catch (const std::exception& e) {
            report('X', std::string("unexpected exception: ") + e.what());
        }
    }
    ::close(fds[1]);
    std::string line;
    char buffer[8192];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (line.empty())
        return {'X', "the saving child died without a word, status " + std::to_string(status), {}};
    return {line[0], line.substr(1), {}};
}

// A row from start to end in a process of its own; see the top of the file.
Result RunRow(const Row& row, const QByteArray& folder) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {'X', Errno("pipe"), {}};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {'X', Errno("fork"), {}};
    if (pid == 0) {
        ::close(fds[0]);
        const auto send = [&](const Result& r) {
            std::string out(1, r.kind);
            for (const std::string* field : {&r.message, &r.differences})
                out += std::to_string(field->size()) + ':' + *field;
            [[maybe_unused]] const auto n = ::write(fds[1], out.data(), out.size());
            ::_exit(0);
        };
        Layout layout(folder);
        try {
            layout.namespaced_ = Root() && OwnMountNamespace();
            if (Root())
                Must(::chown(folder.constData(), kNobody, kNobody) == 0, "chown the folder");
            if (row.lay)
                row.lay(layout);
            const Listing before = Take(folder);
            Result result = Save(row, folder);
            result.differences = Differences(before, Take(folder), row);
            layout.Undo();
            send(result);
        } catch (const Skip& e) {
            layout.Undo();
            send({'K', e.what(), {}});
        } catch (const std::exception& e) {
            layout.Undo();
            send({'X', e.what(), {}});
        }
    }
    ::close(fds[1]);
    std::string out;
    char buffer[8192];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result result;
    if (out.empty())
        return {'X', "the row's process died, status " + std::to_string(status), {}};
    result.kind = out[0];
    std::size_t at = 1;
    for (std::string* field : {&result.message, &result.differences}) {
        const std::size_t colon = out.find(':', at);
        const std::size_t size = std::stoul(out.substr(at, colon - at));
        *field = out.substr(colon + 1, size);
        at = colon + 1 + size;
    }
    return result;
}

const char* Describe(End end) {
    switch (end) {
    case End::New: return "saved (new file)";
    case End::Replaced: return "saved (replaced whole)";
    case End::InPlace: return "saved (rewritten in place)";
    case End::CannotCreate: return "Cannot create file";
    case End::WriteError: return "Stream write error";
    }
    return "?";
}

// Nested folders, each name at most 255 bytes, that take a path `from`
// bytes long to between `length` - 1 and `length` bytes.
QByteArray DeepFolders(std::size_t from, std::size_t length) {
    QByteArray relative = "deep";
    for (std::size_t have; (have = from + 1 + std::size_t(relative.size())) + 1 < length;)
        relative += '/' + QByteArray(int(std::min<std::size_t>(255, length - have - 1)), 'd');
    return relative;
}

// The rows; `base` is the folder that the rows' folders are in, so that
// rows about path lengths can measure theirs.
std::vector<Row> Rows(const QByteArray& base) {
    const QByteArray name255 = QByteArray(251, 'n') + ".bmp";
    const QByteArray name256 = QByteArray(252, 'n') + ".bmp";
    // The rows' folders are named "NN" under `base`: the longest path the
    // system takes, to a file in folders that exist, and one longer still.
    const std::size_t folderLength = std::size_t(base.size()) + 3;
    const QByteArray deep = DeepFolders(folderLength, PATH_MAX - 20);
    const std::size_t used = folderLength + 1 + std::size_t(deep.size()) + 1 + 4;
    const QByteArray longest = deep + '/' + QByteArray(int(PATH_MAX - 1 - used), 'p') + ".bmp";
    const QByteArray tooLong = deep + '/' + QByteArray(40, 'p') + ".bmp";
    const auto earlier = [](const QByteArray& name, mode_t mode = 0644, Who owner = Who::Saver) {
        return [=](Layout& l) { l.File(name, kEarlier, mode, owner); };
    };
    // Permission bits bind everyone but root.
    const auto byRoot = [](const QByteArray& name, mode_t mode) {
        return [=](Layout& l) {
            l.NeedRoot("a file root alone may write");
            l.File(name, kEarlier, mode, Who::Me);
        };
    };
    const auto lockedFolder = [](Layout& l) {
        l.Dir("locked");
        l.File("locked/p.bmp");
        l.Mode("locked", 0555);
    };
    const auto links = [](Layout& l) {
        l.Dir("pictures");
        l.File("pictures/a.bmp", kEarlier, 0640);
        l.File("pictures/b.bmp", kEarlier, 0604);
        l.File("pictures/d.bmp", kEarlier, 0600);
        l.Link("relative.bmp", "pictures/a.bmp");
        l.Link("absolute.bmp", l.Path("pictures/b.bmp"));
        l.Link("hop.bmp", "pictures/d.bmp");
        l.Link("chain.bmp", "hop.bmp");
        l.Link("dangling.bmp", "pictures/c.bmp");
    };
    const auto sticky = [](mode_t fileMode) {
        return [=](Layout& l) {
            l.Dir("shared", 01777, Who::Me);
            l.File("shared/p.bmp", kEarlier, fileMode, Who::SomeoneElse);
        };
    };
    const auto full = [](bool space, bool inodes, const QByteArray& before) {
        return [=](Layout& l) {
            l.SmallFileSystem("full");
            if (!before.isEmpty())
                l.File("full/p.bmp", before, 0644, Who::Me);
            l.Fill("full", space, inodes);
        };
    };
    // A folder like /tmp: anyone may add to it, and only an entry's owner
    // (or the folder's) may take it away. `victim.bmp`, outside it, is a
    // file the saver may write, for a planted link to point at.
    const auto shared = [](Who folderOwner, Who victimOwner) {
        return [=](Layout& l) {
            l.Dir("shared", 01777, folderOwner);
            l.File("victim.bmp", kEarlier, 0644, victimOwner);
        };
    };
    const auto planted = [=](Who folderOwner, Who victimOwner, const QByteArray& name,
                             const QByteArray& target, Who linkOwner) {
        return [=](Layout& l) {
            shared(folderOwner, victimOwner)(l);
            l.Link(name, target, linkOwner);
        };
    };
    using L = Layout;
    const auto appendOnly = [](bool withFile, Who owner) {
        return [=](Layout& l) {
            l.Dir("log", 0755, owner);
            if (withFile)
                l.File("log/p.bmp", kEarlier, 0644, owner);
            l.AppendOnly("log");
        };
    };
    const rlim_t whole = rlim_t(kPicture.size());
    std::vector<Row> rows = {
        // Saved.
        {"a new file", {}, "new.bmp", End::New, {"new.bmp"}},
        {"an earlier file", earlier("p.bmp"), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0640 file", earlier("p.bmp", 0640), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0604 file", earlier("p.bmp", 0604), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0755 file", earlier("p.bmp", 0755), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0444 file, saved by root",
         byRoot("p.bmp", 0444),
         "p.bmp",
         End::Replaced,
         {"p.bmp"},
         Who::Me},
        {"a 0060 file, saved by root",
         byRoot("p.bmp", 060),
         "p.bmp",
         End::Replaced,
         {"p.bmp"},
         Who::Me},
        {"another user's file, saved by root",
         earlier("p.bmp", 0640, Who::SomeoneElse),
         "p.bmp",
         End::Replaced,
         {"p.bmp"},
         Who::Me},
        {"a relative link", links, "relative.bmp", End::Replaced, {"pictures/a.bmp"}},
        {"an absolute link", links, "absolute.bmp", End::Replaced, {"pictures/b.bmp"}},
        {"a link to a link", links, "chain.bmp", End::Replaced, {"pictures/d.bmp"}},
        {"a dangling link: its target is made",
         links,
         "dangling.bmp",
         End::New,
         {"pictures/c.bmp"}},
        {"a writable file in a read-only folder",
         lockedFolder,
         "locked/p.bmp",
         End::InPlace,
         {"locked/p.bmp"}},
        {"a file with two hard links",
         [](Layout& l) {
             l.File("a.bmp");
             l.HardLink("b.bmp", "a.bmp");
         },
         "a.bmp",
         End::InPlace,
         {"a.bmp", "b.bmp"}},
        {"another user's writable file in a sticky folder",
         sticky(0666),
         "shared/p.bmp",
         End::InPlace,
         {"shared/p.bmp"}},
        {"a 255-byte name, new", {}, name255, End::New, {name255}},
        {"a 255-byte name, existing", earlier(name255), name255, End::Replaced, {name255}},
        {"a path of PATH_MAX - 1 bytes, existing",
         [=](Layout& l) {
             l.Folders(longest.left(longest.lastIndexOf('/')));
             l.File(longest);
         },
         longest,
         End::Replaced,
         {longest}},
        {"non-UTF-8 folder and file names, existing",
         [](Layout& l) {
             l.Dir("caf\xe9");
             l.File("caf\xe9/\xff.bmp");
         },
         "caf\xe9/\xff.bmp",
         End::Replaced,
         {"caf\xe9/\xff.bmp"}},
        {"non-UTF-8 folder and file names, new",
         [](Layout& l) { l.Dir("\xe9t\xe9"); },
         "\xe9t\xe9/na\xefve.bmp",
         End::New,
         {"\xe9t\xe9/na\xefve.bmp"}},
        {"a size limit with room for the whole file",
         earlier("p.bmp"),
         "p.bmp",
         End::Replaced,
         {"p.bmp"},
         Who::Saver,
         whole},
        {"a full file system with no inode free, a longer earlier file",
         full(true, true, kEarlier),
         "full/p.bmp",
         End::InPlace,
         {"full/p.bmp"},
         Who::Me},
        {"an earlier file, where files without a name cannot be linked in (no /proc)",
         earlier("p.bmp", 0640),
         "p.bmp",
         End::Replaced,
         {"p.bmp"},
         Who::Saver,
         RLIM_INFINITY,
         false,
         true},
        {"a new file, where files without a name cannot be linked in (no /proc)",
         {},
         "new.bmp",
         End::New,
         {"new.bmp"},
         Who::Saver,
         RLIM_INFINITY,
         false,
         true},
        {"a name through a link, then '..': the folder above the link's target",
         [](Layout& l) {
             l.Dir("a");
             l.Dir("a/b");
             l.Link("link", "a/b");
         },
         "link/../x.bmp",
         End::New,
         {"a/x.bmp"}},
        {"the saver's own link in a sticky folder",
         planted(Who::Me, Who::Saver, "shared/p.bmp", "../victim.bmp", Who::Saver),
         "shared/p.bmp",
         End::Replaced,
         {"victim.bmp"}},
        {"the sticky folder's owner's link",
         planted(Who::SomeoneElse, Who::Saver, "shared/p.bmp", "../victim.bmp", Who::SomeoneElse),
         "shared/p.bmp",
         End::Replaced,
         {"victim.bmp"}},
        {"a file with an ACL: a named user, a mask, nothing for its group",
         [](Layout& l) {
             l.File("p.bmp", kEarlier, 0660);
             l.Acl("p.bmp", {{L::kOwner, 6},
                             {L::kUser, 6, kSomeoneElse},
                             {L::kGroup, 0},
                             {L::kMask, 6},
                             {L::kOthers, 0}});
         },
         "p.bmp",
         End::Replaced,
         {"p.bmp"}},
        {"a file with user extended attributes",
         [](Layout& l) {
             l.File("p.bmp");
             l.Attribute("p.bmp", "user.origin", "a camera");
             l.Attribute("p.bmp", "user.empty", "");
         },
         "p.bmp",
         End::Replaced,
         {"p.bmp"}},
        {"a file without an ACL in a folder that gives one to new files",
         [](Layout& l) {
             l.Dir("pictures");
             l.File("pictures/p.bmp", kEarlier, 0640);
             l.Acl("pictures",
                   {{L::kOwner, 7},
                    {L::kUser, 7, kSomeoneElse},
                    {L::kGroup, 5},
                    {L::kMask, 7},
                    {L::kOthers, 5}},
                   true);
         },
         "pictures/p.bmp",
         End::Replaced,
         {"pictures/p.bmp"}},
        {"a set-user-ID and set-group-ID file of the saver's",
         earlier("p.bmp", 06755),
         "p.bmp",
         End::Replaced,
         {"p.bmp"}},
        {"a set-user-ID file with two hard links",
         [](Layout& l) {
             l.File("a.bmp", kEarlier, 04755);
             l.HardLink("b.bmp", "a.bmp");
         },
         "a.bmp",
         End::InPlace,
         {"a.bmp", "b.bmp"}},
        {"a file in an append-only folder",
         appendOnly(true, Who::Saver),
         "log/p.bmp",
         End::InPlace,
         {"log/p.bmp"}},
        {"a file in an append-only folder, saved by root",
         appendOnly(true, Who::Me),
         "log/p.bmp",
         End::InPlace,
         {"log/p.bmp"},
         Who::Me},
        {"a new file in an append-only folder",
         appendOnly(false, Who::Saver),
         "log/new.bmp",
         End::New,
         {"log/new.bmp"}},

        // Refused.
        {"a missing folder",
         {},
         "gone/p.bmp",
         End::CannotCreate,
         {},
         Who::Saver,
         RLIM_INFINITY,
         true},
        {"a missing folder, named in UTF-8",
         {},
         "t\xc3\xb4t/\xc3\xa9t\xc3\xa9.bmp",
         End::CannotCreate},
        {"a missing folder, named outside UTF-8", {}, "\xe9t\xe9/p.bmp", End::CannotCreate},
        {"a folder", [](Layout& l) { l.Dir("album"); }, "album", End::CannotCreate},
        {"a folder, named with a trailing slash", [](Layout& l) { l.Dir("album"); }, "album/",
         End::CannotCreate},
        {"a 0444 file", earlier("p.bmp", 0444), "p.bmp", End::CannotCreate},
        {"a link to a 0444 file",
         [](Layout& l) {
             l.File("p.bmp", kEarlier, 0444);
             l.Link("link.bmp", "p.bmp");
         },
         "link.bmp", End::CannotCreate},
        {"another user's read-only file in a sticky folder", sticky(0644), "shared/p.bmp",
         End::CannotCreate},
        {"a 256-byte name", {}, name256, End::CannotCreate},
        {"a path past PATH_MAX",
         [=](Layout& l) { l.Folders(tooLong.left(tooLong.lastIndexOf('/'))); }, tooLong,
         End::CannotCreate},
        {"a character device (a copy of /dev/null)",
         [](Layout& l) { l.Device("null.bmp"); },
         "null.bmp",
         End::CannotCreate,
         {},
         Who::Me},
        {"a link to a character device",
         [](Layout& l) {
             l.Device("null");
             l.Link("null.bmp", "null");
         },
         "null.bmp",
         End::CannotCreate,
         {},
         Who::Me},
        {"a FIFO",
         [](Layout& l) { l.Fifo("pipe.bmp"); },
         "pipe.bmp",
         End::CannotCreate,
         {},
         Who::Me},
        {"a link to a FIFO",
         [](Layout& l) {
             l.Fifo("pipe");
             l.Link("pipe.bmp", "pipe");
         },
         "pipe.bmp",
         End::CannotCreate,
         {},
         Who::Me},
        {"a dangling link into a missing folder",
         [](Layout& l) { l.Link("lost.bmp", "gone/p.bmp"); }, "lost.bmp", End::CannotCreate},
        {"a loop of links",
         [](Layout& l) {
             l.Link("loop-a.bmp", "loop-b.bmp");
             l.Link("loop-b.bmp", "loop-a.bmp");
         },
         "loop-a.bmp", End::CannotCreate},
        {"an append-only file",
         [](Layout& l) {
             l.File("log.bmp", kEarlier, 0644, Who::Me);
             l.AppendOnly("log.bmp");
         },
         "log.bmp",
         End::CannotCreate,
         {},
         Who::Me},
        {"another user's link to a file, planted in a sticky folder",
         planted(Who::Me, Who::Saver, "shared/p.bmp", "../victim.bmp", Who::SomeoneElse),
         "shared/p.bmp", End::CannotCreate},
        {"another user's dangling link, planted in a sticky folder",
         planted(Who::Me, Who::Saver, "shared/p.bmp", "../made.bmp", Who::SomeoneElse),
         "shared/p.bmp", End::CannotCreate},
        {"another user's link in a third user's sticky folder, saved by root",
         planted(Who::SomeoneElse, Who::Me, "shared/p.bmp", "../victim.bmp", Who::Saver),
         "shared/p.bmp",
         End::CannotCreate,
         {},
         Who::Me},
        {"another user's link to a folder, planted in a sticky folder, mid-name",
         [=](Layout& l) { planted(Who::Me, Who::Saver, "shared/sub", "..", Who::SomeoneElse)(l); },
         "shared/sub/victim.bmp", End::CannotCreate},
        {"a hard link planted in a sticky folder",
         [=](Layout& l) {
             l.NeedRoot("a link planted by another user");
             shared(Who::Me, Who::Saver)(l);
             l.HardLink("shared/p.bmp", "victim.bmp");
         },
         "shared/p.bmp", End::CannotCreate},
        {"a full file system with no inode free, a new file",
         full(false, true, {}),
         "full/new.bmp",
         End::CannotCreate,
         {},
         Who::Me},

        // Writing fails.
        {"a size limit of 0", earlier("p.bmp"), "p.bmp", End::WriteError, {}, Who::Saver, 0},
        {"a size limit inside the header",
         earlier("p.bmp"),
         "p.bmp",
         End::WriteError,
         {},
         Who::Saver,
         54},
        {"a size limit one byte short",
         earlier("p.bmp"),
         "p.bmp",
         End::WriteError,
         {},
         Who::Saver,
         whole - 1},
        {"a size limit, a new file", {}, "new.bmp", End::WriteError, {}, Who::Saver, 54},
        {"a size limit, rewriting in place",
         lockedFolder,
         "locked/p.bmp",
         End::WriteError,
         {},
         Who::Saver,
         54},
        {"a full file system, a new file",
         full(true, false, {}),
         "full/new.bmp",
         End::WriteError,
         {},
         Who::Me},
        {"a full file system, an earlier file",
         full(true, false, kEarlier),
         "full/p.bmp",
         End::WriteError,
         {},
         Who::Me},
        {"a full file system with no inode free, a shorter earlier file",
         full(true, true, kShortEarlier),
         "full/p.bmp",
         End::WriteError,
         {},
         Who::Me},
    };
    return rows;
}

std::string Expected(const Row& row, const QByteArray& folder) {
    if (row.end == End::CannotCreate)
        return "Cannot create file " + (folder + '/' + row.name).toStdString();
    return row.end == End::WriteError ? "Stream write error" : "";
}

class SaveToFile : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        base_ = QFile::encodeName(QDir(tmp_.path()).canonicalPath());
        ASSERT_EQ(::chmod(base_.constData(), 0755), 0);
    }
    void TearDown() override {
        // Folder by folder: some paths here are too long for QDir to remove,
        // and folders made read-only by a row must be writable again.
        const int fd = ::open(base_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            RemoveContents(fd), ::close(fd);
    }
    static void RemoveContents(int folder) {
        const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir)
            return;
        while (const dirent* d = ::readdir(dir)) {
            const char* name = d->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                // Made writable to be emptied; if it cannot be, unlinking says so.
                [[maybe_unused]] const int writable = ::fchmodat(fd, name, 0755, 0);
                const int sub = ::openat(fd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (sub >= 0)
                    RemoveContents(sub), ::close(sub);
                ::unlinkat(fd, name, AT_REMOVEDIR);
            } else {
                ::unlinkat(fd, name, 0);
            }
        }
        ::closedir(dir);
    }

    QTemporaryDir tmp_{"/tmp/plumero-save-XXXXXX"};
    QByteArray base_;
};

TEST_F(SaveToFile, EveryKindOfTarget) {
    std::string skipped;
    int number = 0;
    for (const Row& row : Rows(base_)) {
        SCOPED_TRACE(row.what);
        const QByteArray folder = base_ + '/' + QByteArray::number(++number).rightJustified(2, '0');
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        const Result result = RunRow(row, folder);
        std::cout << "  " << row.what << ": ";
        if (result.kind == 'K') {
            std::cout << "not run (" << result.message << ")\n";
            skipped += "\n  " + row.what + ": " + result.message;
            continue;
        }
        const bool saved = row.end != End::CannotCreate && row.end != End::WriteError;
        const char kind = saved ? 'S' : row.end == End::CannotCreate ? 'C' : 'W';
        std::cout << (result.kind == 'S'   ? "saved"
                      : result.kind == 'C' ? "Cannot create file"
                      : result.kind == 'W' ? "Stream write error"
                                           : "could not run: " + result.message)
                  << (result.differences.empty() ? "" : "; " + result.differences) << '\n';
        EXPECT_EQ(result.kind, kind) << "expected: " << Describe(row.end) << "; " << result.message;
        EXPECT_EQ(result.message, Expected(row, folder));
        EXPECT_EQ(result.differences, "");
    }
    if (!skipped.empty())
        std::cout << "Rows not run here:" << skipped << '\n';
}

// A save in a child process of its own that the test traces system call by
// system call (ptrace), as the saver. `killAt` > 0: the child is killed
// (SIGKILL, as kill -9 or a crash would end it) as it enters its killAt-th
// system call, counted from the start of the save, before that call does
// anything. Returns whether it was killed, or else how the save ended: 'S'
// saved, 'C' or 'W' an error, 'X' the child could not run.
struct Traced {
    bool killed = false;
    char end = 'X';
};

Traced TracedSave(const QByteArray& path, Who saver, int killAt) {
    const pid_t pid = ::fork();
    Must(pid >= 0, "fork");
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(10);
        if (saver == Who::Saver && Root() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(11);
        ::umask(022);
        ::raise(SIGSTOP); // the tracer counts from here
        try {
            SaveFile(path, kPicture);
            ::_exit(0);
        } catch (const EFCreateError&) {
            ::_exit(1);
        } catch (const EWriteError&) {
            ::_exit(2);
        }
    }
    int status = 0;
    Must(::waitpid(pid, &status, 0) == pid, "waitpid");
    if (!WIFSTOPPED(status)) // no ptrace here
        return {};
    Must(::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0,
         "PTRACE_SETOPTIONS");
    int calls = 0, pass = 0;
    for (;;) {
        Must(::ptrace(PTRACE_SYSCALL, pid, nullptr, pass) == 0, "PTRACE_SYSCALL");
        pass = 0;
        Must(::waitpid(pid, &status, 0) == pid, "waitpid");
        if (WIFEXITED(status)) {
            const int code = WEXITSTATUS(status);
            return {false, code == 0 ? 'S' : code == 1 ? 'C' : code == 2 ? 'W' : 'X'};
        }
        if (WIFSIGNALED(status))
            return {};
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status); // a signal of its own: delivered as it would be
            continue;
        }
        __ptrace_syscall_info info{};
        Must(::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0,
             "PTRACE_GET_SYSCALL_INFO");
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && ++calls == killAt) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {true, 'K'};
        }
    }
}

// What a killed save may leave: each of `targets` as it was or whole and
// new (in place: the new bytes over the earlier ones, a documented mix),
// everything else as it was, and at most a temporary file holding the whole
// new picture (`tempLeft`). Returns what is wrong.
std::string AfterAKill(const Listing& before, const Listing& after,
                       const QList<QByteArray>& targets, bool inPlace, bool& tempLeft) {
    std::string out;
    tempLeft = false;
    for (const auto& [name, now] : after) {
        const auto was = before.find(name);
        if (was == before.end() && !targets.contains(name)) {
            if (name.startsWith(".plumero-") && now.data == kPicture)
                tempLeft = true;
            else
                out += Printable(name) + ": was left behind\n";
            continue;
        }
        if (!targets.contains(name)) {
            if (!(now == was->second))
                out += Printable(name) + ": changed\n";
            continue;
        }
        const QByteArray earlier = was == before.end() ? QByteArray() : was->second.data;
        const QByteArray& data = now.data;
        bool fine = data == kPicture || (was != before.end() && data == earlier);
        if (inPlace && !fine) {
            // The new bytes over the earlier ones, not yet cut to size.
            qsizetype k = 0;
            while (k < data.size() && k < kPicture.size() && data[k] == kPicture[k])
                ++k;
            fine = data.size() == std::max(earlier.size(), kPicture.size()) &&
                   data.mid(k) == earlier.mid(k);
        }
        if (!fine)
            out += Printable(name) + ": holds neither picture whole\n";
        if (was != before.end() && (now.mode != was->second.mode || now.uid != was->second.uid ||
                                    now.nlink != was->second.nlink))
            out += Printable(name) + ": lost its permissions, owner or links\n";
    }
    for (const auto& [name, was] : before)
        if (!after.count(name))
            out += Printable(name) + ": is gone\n";
    return out;
}

// Whether the system can make a nameless file in `folder`, so that a save
// killed before it is complete leaves nothing.
bool NamelessFiles(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0 && ::access("/proc/self/fd", X_OK) == 0;
}

// A save killed at every one of its system calls in turn, until one is
// not killed: after each kill the file is the earlier one or the new one,
// whole, and nothing else is left but, after a kill between linking the
// finished file in under its temporary name and renaming it, that file,
// which the next save of the same name removes; a save after the kill
// then leaves the new picture alone.
TEST_F(SaveToFile, KilledAtEverySystemCall) {
    struct Case {
        std::string what;
        std::function<void(Layout&)> lay;
        QByteArray name;
        QList<QByteArray> targets;
        bool inPlace = false;
        Who saver = Who::Saver;
    };
    const std::vector<Case> cases = {
        {"a new file", {}, "new.bmp", {"new.bmp"}},
        {"an earlier file, replaced whole", [](Layout& l) { l.File("p.bmp"); }, "p.bmp", {"p.bmp"}},
        {"another user's file, replaced whole by root",
         [](Layout& l) { l.File("p.bmp", kEarlier, 0640, Who::SomeoneElse); },
         "p.bmp",
         {"p.bmp"},
         false,
         Who::Me},
        {"a file with two hard links, rewritten in place",
         [](Layout& l) {
             l.File("a.bmp");
             l.HardLink("b.bmp", "a.bmp");
         },
         "a.bmp",
         {"a.bmp", "b.bmp"},
         true},
    };
    const QByteArray folder = base_ + "/killed";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    if (Root()) {
        ASSERT_EQ(::chown(folder.constData(), kNobody, kNobody), 0);
    }
    const bool nameless = NamelessFiles(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0, tempsLeft = 0;
        try {
            for (int killAt = 1;; ++killAt) {
                const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                RemoveContents(fd);
                ::close(fd);
                Layout layout(folder);
                if (c.lay)
                    c.lay(layout);
                const Listing before = Take(folder);
                const Traced killed = TracedSave(folder + '/' + c.name, c.saver, killAt);
                if (killed.end == 'X' && !killed.killed)
                    GTEST_SKIP() << "the save cannot be traced here (ptrace)";
                if (!killed.killed) {
                    EXPECT_EQ(killed.end, 'S');
                    calls = killAt - 1;
                    break;
                }
                bool tempLeft = false;
                EXPECT_EQ(AfterAKill(before, Take(folder), c.targets, c.inPlace, tempLeft), "")
                    << "killed at system call " << killAt;
                tempsLeft += tempLeft;
                // The next save finishes the job and leaves nothing else.
                EXPECT_EQ(TracedSave(folder + '/' + c.name, c.saver, 0).end, 'S');
                std::string wrong;
                for (const auto& [name, now] : Take(folder))
                    if (c.targets.contains(name) ? now.data != kPicture
                                                 : !before.count(name) || !(before.at(name) == now))
                        wrong += Printable(name) + ' ';
                EXPECT_EQ(wrong, "") << "after a save that followed the kill at " << killAt;
            }
        } catch (const Skip& e) {
            std::cout << "  " << c.what << ": not run (" << e.what() << ")\n";
            continue;
        }
        std::cout << "  " << c.what << ": killed at each of " << calls
                  << " system calls; a temporary file was left after " << tempsLeft << '\n';
        if (nameless) {
            EXPECT_LE(tempsLeft, c.inPlace ? 0 : 1);
        }
    }
}

// Another user (nobody) swaps the name saved to, and a folder in it, for
// links out of the sticky folder and back, as fast as it can, while root
// saves there again and again: each save either saves inside the folder or
// is refused, and nothing outside the folder changes.
TEST_F(SaveToFile, AnotherUserSwappingLinksInDuringSaves) {
    if (!Root())
        GTEST_SKIP() << "another user to race against takes root";
    constexpr int kSaves = 1000;
    const QByteArray folder = base_ + "/race";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    Layout l(folder);
    l.File("victim.bmp", kEarlier, 0644, Who::Me);
    l.Dir("victims", 0755, Who::Me);
    l.Dir("shared", 01777, Who::Me);
    const auto outside = [&] {
        Listing all = Take(folder);
        std::erase_if(all, [](const auto& entry) { return entry.first.startsWith("shared"); });
        return all;
    };
    const Listing before = outside();

    struct Shared {
        std::atomic<bool> stop;
        std::atomic<long> swaps;
    };
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared{{false}, {0}};
    const pid_t racer = ::fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
            ::chdir((folder + "/shared").constData()) != 0 || ::mkdir("sub", 0755) != 0)
            ::_exit(1);
        const auto file = [](const char* name) {
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            return fd >= 0 && ::write(fd, "racer", 5) == 5 && ::close(fd) == 0;
        };
        if (!file("p.bmp"))
            ::_exit(1);
        for (long n = 0; !shared->stop; ++n) {
            // The picture's name: a link out (to a file, or dangling into a
            // folder of root's), then a file again.
            ::unlink(".l");
            if (::symlink(n % 2 ? "../victim.bmp" : "../victims/made.bmp", ".l") != 0 ||
                ::rename(".l", "p.bmp") != 0 || !file(".f") || ::rename(".f", "p.bmp") != 0)
                ::_exit(2);
            // The folder "sub": a link out, then the folder again.
            ::unlink(".s");
            if (::symlink("..", ".s") != 0 ||
                ::renameat2(AT_FDCWD, ".s", AT_FDCWD, "sub", RENAME_EXCHANGE) != 0 ||
                ::renameat2(AT_FDCWD, ".s", AT_FDCWD, "sub", RENAME_EXCHANGE) != 0)
                ::_exit(3);
            ++shared->swaps;
        }
        ::_exit(0);
    }
    const auto started = std::chrono::steady_clock::now();
    while (shared->swaps == 0 &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
        ::sched_yield();
    int saved = 0, refused = 0, writeErrors = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kSaves; ++i) {
        try {
            SaveFile(folder + (i % 2 ? "/shared/p.bmp" : "/shared/sub/victim.bmp"), kPicture);
            ++saved;
        } catch (const EFCreateError&) {
            ++refused;
        } catch (const EWriteError&) {
            ++writeErrors;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    shared->stop = true;
    int status = 0;
    ASSERT_EQ(::waitpid(racer, &status, 0), racer);
    const long swaps = shared->swaps;
    ::munmap(memory, sizeof(Shared));
    std::cout << "  " << kSaves << " saves in " << seconds << " s: " << saved << " saved, "
              << refused << " refused; the other user swapped links in " << swaps << " times\n";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the racer failed: " << status;
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(writeErrors, 0);
    const Listing after = outside();
    std::string changed;
    for (const auto& [name, entry] : after)
        if (!before.count(name) || !(before.at(name) == entry))
            changed += Printable(name) + ' ';
    for (const auto& [name, entry] : before)
        if (!after.count(name))
            changed += Printable(name) + " (gone) ";
    EXPECT_EQ(changed, "");
}

} // namespace
