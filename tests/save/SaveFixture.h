// SPDX-License-Identifier: MIT
// What the save tests share: the picture and the earlier bytes, a folder
// laid out row by row (Layout) as root for another user to save in, the
// folder listed before and after, and a fixture that gives each test a
// folder of its own and removes it, however deep or locked, afterwards.
#pragma once

#include "platform/BmpWriter.h"
#include "platform/TBitmap.h"
#include "support/FolderListing.h"
#include "support/Nobody.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace savetest {

constexpr uid_t kSomeoneElse = 65533; // neither root nor the one who saves

inline bool Root() { return ::geteuid() == 0; }

inline TBitmap Picture() {
    TBitmap picture(24);
    picture.SetWidth(48);
    picture.SetHeight(32); // 6,198 bytes: two pages of a file system
    return picture;
}
inline const QByteArray kPicture = EncodeBmp(Picture().Image(), 24);

// What was there before the save: longer than the new file, so a file
// rewritten in place and not cut to its new length would still show it.
inline const QByteArray kEarlier = QByteArray("an earlier picture\n").repeated(400);
// Shorter than the new file: one page, where the new file needs two.
inline const QByteArray kShortEarlier = "a short earlier picture\n";

// A row could not be run here (not root, no file system support).
struct Skip : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// A mount namespace of this process's own, in which what it mounts reaches
// no other: every mount it can see made private. In a chroot "/" is no
// mount of its own, so there they are taken one by one from mountinfo (which
// lists only the mounts inside the chroot, the only ones a mount here can
// be made on).
inline bool OwnMountNamespace() {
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

inline void Must(bool done, const std::string& what) {
    if (!done)
        throw std::runtime_error(Errno(what));
}

// Who owns what is laid out, and who saves: "me" is whoever runs the test;
// the saver is nobody when that is root, and me otherwise.
enum class Who { Me, Saver, SomeoneElse };

inline uid_t SaverId() { return Root() ? kNobody : ::geteuid(); }

// The fixed name a save to `name` (a file name, no folder) first gives a
// file of its own beside it: ".plumero-" and six letters from the name's
// FNV-1a hash. Tests plant files under it as another user would; the
// killed-save test checks that it is the name the save really uses.
inline QByteArray TemporaryNameFor(const QByteArray& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    QByteArray out = ".plumero-";
    for (int i = 0; i < 6; ++i, hash /= sizeof kLetters - 1)
        out += kLetters[hash % (sizeof kLetters - 1)];
    return out;
}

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

using Entry = FolderEntry;
using Listing = FolderListing;

// Everything under the folder, ACLs and extended attributes included.
inline Listing Take(const QByteArray& folder) { return ListFolder(folder, true); }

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

    QTemporaryDir tmp_{"/tmp/plumero-save-XXXXXX"};
    QByteArray base_;
};

} // namespace savetest
