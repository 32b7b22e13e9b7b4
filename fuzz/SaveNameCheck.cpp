// SPDX-License-Identifier: MIT
#include "SaveNameCheck.h"

#include "files/FileErrors.h"
#include "files/SaveFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// abort ends the process without running the exit handlers, so the private folder stays behind for
// RemoveLeftovers in a later run to clear.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "save name check: %s\n", what.c_str());
    std::abort();
}

// Checks a rule about what the save did. The message names the rule only, because no system call
// failed.
void Require(bool holds, const std::string& what) {
    if (!holds)
        Fail(what);
}

// Checks a system call that the check itself needs. strerror(errno) names the cause, so this must
// be reached before anything else can change errno.
void Must(bool done, const std::string& what) {
    if (!done)
        Fail(what + ": " + std::strerror(errno));
}

// How many parts of one name may climb a folder (`..`, or a link whose
// target climbs one), and how deep under each twin's top the folder of the
// layout lies: deeper than any name can climb, so that nothing above the
// twins can be reached, whatever the save does.
constexpr int kClimbs = 8;
// The layout lies 11 folders under each twin's top (10 "c" folders, then "R"). Name drops every
// climbing part past kClimbs = 8, so even eight climbs from "R" end inside the "c" chain of the
// same twin.
constexpr int kDepth = 10;
// The owner that Lay gives the links in "s" when run as root.
constexpr uid_t kAnotherUser = 65534;

// The layout's entries that a name can be made of, and whether following
// the entry can climb a folder.
struct Part {
    // The entry's name as a part spells it; "" spells an empty part, as in "a//b".
    const char* name;
    // Climbing parts are counted against kClimbs in Name. "guard", "guard-f", "guard-dang" and
    // "mine" count as climbs because their targets start with "..".
    bool climbs;
};
// Part byte kFirstPart + i spells kParts[i]. There are 35 parts, so Name reads each byte modulo
// 40. "new.bmp" and "nodir" do not exist in the layout, so names can reach missing files and
// folders.
constexpr std::array kParts = {
    Part{"..", true},       Part{".", false},         Part{"", false},
    Part{"f.bmp", false},   Part{"ro.bmp", false},    Part{"d", false},
    Part{"g.bmp", false},   Part{"e", false},         Part{"ro", false},
    Part{"w.bmp", false},   Part{"fifo", false},      Part{"h1.bmp", false},
    Part{"h2.bmp", false},  Part{"new.bmp", false},   Part{"nodir", false},
    Part{"l-f", false},     Part{"l-d", false},       Part{"l-de", false},
    Part{"l-up", true},     Part{"l-dot", false},     Part{"l-abs", false},
    Part{"l-dang", false},  Part{"l-nodir", false},   Part{"l-loop", false},
    Part{"l-slash", false}, Part{"l-chain", false},   Part{"l-back", true},
    Part{"l-updir", true},  Part{"s", false},         Part{"guard", true},
    Part{"guard-f", true},  Part{"guard-dang", true}, Part{"mine", true},
    Part{"c", false},       Part{"R", false},
};
// The bytes below kFirstPart are the parts that take an argument.
enum : std::uint8_t { kLong, kRaw, kDots, kNul, kTrailingSlash, kFirstPart };

// The private folder: a sentinel file, and the twins "A" (saved to) and "B"
// (the kernel's), each its top, kDepth folders "c", then the layout's
// folder "R".
struct Folders {
    // The mkdtemp folder. It holds exactly "sentinel", "A" and "B", which is the count
    // CheckSaveNameInput checks for.
    std::string top;
    std::string twin[2], layout[2];
    // Stays valid across inputs, because Lay empties "R" but never removes it. B's names are
    // opened relative to layoutFd[1], and the check enters A's layout through layoutFd[0].
    int layoutFd[2] = {-1, -1};
    // Only root can give links another owner, so the sticky-folder links and their listing
    // exception depend on this.
    bool root = ::geteuid() == 0;
};

// Declared ahead, because RemoveLeftovers and the exit handler in Private use it before its
// definition.
void RemoveAll(int folder, const char* keep = nullptr);

// The private folders of runs that are gone: libFuzzer ends a run without
// the exit handlers, and a crash leaves its folder too.
void RemoveLeftovers(const std::string& base) {
    // No base folder means there is nothing left over to clear.
    DIR* dir = ::opendir(base.c_str());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    std::vector<std::string> gone;
    constexpr std::string_view kPrefix = "plumero-save-names-";
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        // atoi stops at the '-' after the pid: "plumero-save-names-1234-abc123" gives 1234. Names
        // without the prefix give 0 and are skipped.
        const pid_t pid = name.starts_with(kPrefix) ? std::atoi(d->d_name + kPrefix.size()) : 0;
        // Signal 0 sends nothing. ESRCH means no process has that pid, so the run is gone. A live
        // process, or one of another user (EPERM), keeps its folder. Names are gathered first, so
        // the folder is not changed while readdir walks it.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            gone.emplace_back(name);
    }
    for (const std::string& name : gone) {
        // O_NOFOLLOW means a link under that name is never followed. Only a real folder owned by
        // this effective user is emptied and removed.
        const int sub = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (sub >= 0 && ::fstat(sub, &st) == 0 && st.st_uid == ::geteuid()) {
            RemoveAll(sub);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        }
        if (sub >= 0)
            ::close(sub);
    }
    ::closedir(dir);
}

// Built once, on the first call, and shared by every later input.
Folders& Private() {
    static Folders folders = [] {
        Folders f;
        // TMPDIR is used when it is set and non-empty, and /tmp otherwise. /dev/shm is tried only
        // when TMPDIR is unset; a set but empty TMPDIR gives /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (!tmp && ::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm"; // no disk: a save's fsync costs nothing
        RemoveLeftovers(base);
        // The pid in the name is what lets a later run's RemoveLeftovers tell whether this run is
        // gone. mkdtemp replaces the X's.
        std::string pattern =
            base + "/plumero-save-names-" + std::to_string(::getpid()) + "-XXXXXX";
        Must(::mkdtemp(pattern.data()) != nullptr, "mkdtemp in " + base);
        f.top = pattern;
        Must(::chmod(f.top.c_str(), 0755) == 0, "chmod");
        // O_EXCL makes a fresh file. Its 7 bytes are read back after every save to show that
        // nothing above the twins was written.
        const int sentinel =
            ::open((f.top + "/sentinel").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        Must(sentinel >= 0 && ::write(sentinel, "outside", 7) == 7 && ::close(sentinel) == 0,
             "the sentinel");
        // Both twins are built the same way: top/A or top/B, then kDepth folders "c", then "R".
        for (int t = 0; t < 2; ++t) {
            f.twin[t] = f.top + (t == 0 ? "/A" : "/B");
            std::string path = f.twin[t];
            Must(::mkdir(path.c_str(), 0755) == 0, "mkdir " + path);
            for (int i = 0; i < kDepth; ++i) {
                path += "/c";
                Must(::mkdir(path.c_str(), 0755) == 0, "mkdir " + path);
            }
            f.layout[t] = path + "/R";
            Must(::mkdir(f.layout[t].c_str(), 0755) == 0, "mkdir " + f.layout[t]);
            f.layoutFd[t] = ::open(f.layout[t].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            Must(f.layoutFd[t] >= 0, "open " + f.layout[t]);
        }
        // Runs only on a normal exit. After abort or a signal the folder stays for
        // RemoveLeftovers.
        std::atexit([] {
            const int fd = ::open(Private().top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                RemoveAll(fd);
                ::close(fd);
            }
            ::rmdir(Private().top.c_str());
        });
        return f;
    }();
    return folders;
}

// Empties `folder`, all but the entry `keep`.
void RemoveAll(int folder, const char* keep) {
    // fdopendir cannot list an O_PATH descriptor, so "." is reopened for reading. closedir later
    // closes this descriptor.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Must(fd >= 0, "open a folder to empty");
    DIR* dir = ::fdopendir(fd);
    Must(dir != nullptr, "fdopendir");
    // Names are gathered before anything is removed, so the listing does not change under readdir.
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0 &&
            !(keep && std::strcmp(d->d_name, keep) == 0))
            names.emplace_back(d->d_name);
    for (const std::string& name : names) {
        struct stat st {};
        // lstat semantics: a link to a folder, such as "l-abs" or "l-up", is removed as a link and
        // never followed. Emptying therefore cannot leave the given folder.
        Must(::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0, "lstat " + name);
        if (S_ISDIR(st.st_mode)) {
            // Restores write and search permission first, since "ro" is 0555. Without this,
            // removing its entries fails when not root.
            Must(::fchmodat(fd, name.c_str(), 0755, 0) == 0, "chmod " + name);
            const int sub = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            Must(sub >= 0, "open " + name);
            // keep applies only to the top level; every sub-folder is emptied whole.
            RemoveAll(sub);
            ::close(sub);
        }
        Must(::unlinkat(fd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0,
             "remove " + name);
    }
    ::closedir(dir);
}

// The twin `t` as it starts: everything but the folders down to the layout
// removed, and the layout made afresh. Another user's links in the sticky
// folder "s" (root only) are loops in the kernel's twin: the save refuses
// them, as the kernel does where the system guards shared folders.
void Lay(const Folders& f, int t) {
    // Walks down the chain (kDepth + 1 levels, the last of which holds "R"). At each level it
    // clears everything but the next folder, so stray entries a save made anywhere along the chain
    // are removed while "R", and with it layoutFd, stays.
    int folder = ::open(f.twin[t].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i <= kDepth; ++i) {
        const char* next = i < kDepth ? "c" : "R";
        RemoveAll(folder, next);
        const int deeper = ::openat(folder, next, O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = deeper;
        Must(folder >= 0, "open the layout");
    }
    RemoveAll(folder);
    const auto file = [&](const char* name, mode_t mode) {
        // Each file is created 0600, filled with its own name so that files differ, then given its
        // mode with fchmodat, so the umask cannot change it.
        const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        Must(fd >= 0 && ::write(fd, name, std::strlen(name)) == ssize_t(std::strlen(name)) &&
                 ::close(fd) == 0 && ::fchmodat(folder, name, mode, 0) == 0,
             std::string("lay out ") + name);
    };
    const auto dir = [&](const char* name, mode_t mode) {
        // The full mode, the sticky bit of "s" included, is set by fchmodat after mkdirat, so the
        // umask cannot narrow it.
        Must(::mkdirat(folder, name, 0700) == 0 && ::fchmodat(folder, name, mode, 0) == 0,
             std::string("mkdir ") + name);
    };
    const auto link = [&](const std::string& target, const char* name, bool another = false) {
        // Only in B under root, the link's text is its own last part: "s/guard" gets the text
        // "guard", a link to itself. The kernel's open there then fails on the loop.
        const bool loop = another && f.root && t == 1;
        const std::string text = loop ? std::strrchr(name, '/') + 1 : target;
        Must(::symlinkat(text.c_str(), folder, name) == 0, std::string("symlink ") + name);
        // Both twins' links get the same owner, so only their targets differ. That is the
        // difference the "/s/guard" exception in the comparison allows.
        if (another && f.root)
            Must(::fchownat(folder, name, kAnotherUser, kAnotherUser, AT_SYMLINK_NOFOLLOW) == 0,
                 "lchown");
    };
    file("f.bmp", 0644);
    file("ro.bmp", 0444);
    dir("d", 0755);
    file("d/g.bmp", 0644);
    dir("d/e", 0755);
    dir("ro", 0755);
    file("ro/w.bmp", 0644);
    // Made read-only only after "ro/w.bmp" is written inside it.
    Must(::fchmodat(folder, "ro", 0555, 0) == 0, "chmod ro");
    // With O_NONBLOCK and no reader, the kernel's write-only open of a fifo fails with ENXIO
    // rather than blocking.
    Must(::mkfifoat(folder, "fifo", 0644) == 0, "mkfifo");
    file("h1.bmp", 0644);
    // "h1.bmp" and "h2.bmp" share one inode with a link count of 2. A save that replaces one
    // rather than writing it in place shows in nlink and in the other's bytes.
    Must(::linkat(folder, "h1.bmp", folder, "h2.bmp", 0) == 0, "link");
    link("f.bmp", "l-f");
    link("d", "l-d");
    link("d/e", "l-de");
    link("..", "l-up");
    link(".", "l-dot");
    // An absolute target naming this twin's own path. Take writes that path as "@" so both twins
    // compare equal.
    link(f.layout[t] + "/d", "l-abs");
    link("d/new.bmp", "l-dang");
    link("nodir/x.bmp", "l-nodir");
    link("l-loop", "l-loop");
    link("d/", "l-slash");
    link("l-d/e", "l-chain");
    // Relative to "d": the target climbs back to "R/f.bmp".
    link("../f.bmp", "d/l-back");
    link("../d", "d/l-updir");
    dir("s", 01777);
    link("../d", "s/guard", true);
    link("../f.bmp", "s/guard-f", true);
    link("../d/new2.bmp", "s/guard-dang", true);
    link("../f.bmp", "s/mine");
    ::close(folder);
}

// What is compared at each path. The defaulted == makes any difference in type, mode, owner, link
// count or data count. Times are not kept, because they differ between twins.
struct Entry {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    nlink_t nlink;
    std::string data; // a file's bytes, a link's target
    bool operator==(const Entry&) const = default;
};
using Listing = std::map<std::string, Entry>;

// Everything under a twin, A's and B's names alike: a link's target with
// the twin's own path in it is written with "@" for that path.
void Take(int folder, const std::string& prefix, const std::string& twin, Listing& out) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Must(fd >= 0, "open " + prefix);
    DIR* dir = ::fdopendir(fd);
    Must(dir != nullptr, "fdopendir");
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        Must(::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0, "lstat " + name);
        Entry entry{st.st_mode, st.st_uid, st.st_gid, st.st_nlink, {}};
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(fd, name.c_str(), target, sizeof target);
            Must(n >= 0, "readlink " + name);
            entry.data.assign(target, std::size_t(n));
            // Example: A's "l-abs" reads <top>/A/c/…/R/d and becomes "@/c/…/R/d", the same string
            // B's gives.
            if (entry.data.starts_with(twin))
                entry.data = "@" + entry.data.substr(twin.size());
        } else if (S_ISREG(st.st_mode)) {
            // Reads until read returns 0, or below 0 on an error.
            const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            Must(file >= 0, "open " + name);
            char buffer[4096];
            for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
                entry.data.append(buffer, std::size_t(n));
            ::close(file);
        } else if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            Must(sub >= 0, "open " + name);
            // The folder's own Entry has empty data; its contents are listed under "name/".
            Take(sub, prefix + name + "/", twin, out);
            ::close(sub);
        }
        out[prefix + name] = entry;
    }
    ::closedir(dir);
}

// Keys are relative to the twin's top, so A's and B's listings share keys.
Listing Take(const std::string& twin) {
    Listing out;
    const int fd = ::open(twin.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Must(fd >= 0, "open " + twin);
    Take(fd, "", twin, out);
    ::close(fd);
    return out;
}

// Bytes outside printable ASCII become \xNN: "a\0b" gives "a\x00b". Only the first most bytes are
// shown, then the full count, as in "… (300 bytes)".
std::string Printable(std::string_view bytes, std::size_t most = 200) {
    std::string out;
    for (const char c : bytes.substr(0, most)) {
        if (c >= 0x20 && c < 0x7f) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(static_cast<unsigned char>(c)));
            out += hex;
        }
    }
    return bytes.size() > most ? out + "... (" + std::to_string(bytes.size()) + " bytes)" : out;
}

// The name an input spells, after `start` ("./", or a twin's layout and
// '/': never the root, which an empty first part would give).
std::string Name(const std::uint8_t* data, std::size_t size, const std::string& start) {
    // start already ends in '/', so add puts '/' only between parts, not before the first.
    std::string name = start;
    int climbs = 0, parts = 0;
    bool trailingSlash = false;
    const auto add = [&](const std::string& part) {
        if (parts++ > 0)
            name += '/';
        name += part;
    };
    // Byte 0 only chooses absolute or relative, so parts start at byte 1.
    for (std::size_t i = 1; i < size; ++i) {
        const std::uint8_t code = data[i];
        // The byte after, or 0 at the end. Parts that use it skip it with ++i.
        const std::uint8_t argument = i + 1 < size ? data[i + 1] : 0;
        // Every byte maps to a part: 45 % 40 = 5, which is kFirstPart, so it spells "..".
        switch (code % (kFirstPart + kParts.size())) {
        // 250 to 257 'n's, straddling the 255-byte part limit. SaveNameLongPart(255) gives
        // argument 5, and 250 + 5 % 8 = 255.
        case kLong: add(std::string(250 + argument % 8, 'n')), ++i; break;
        case kRaw: {
            // Up to six bytes as they come, but for the two a part cannot hold.
            std::string raw;
            // 1 + argument % 6 bytes, taken after the argument byte. i then skips the argument and
            // those bytes. When the input ends first, the part is empty and becomes "x".
            for (std::size_t n = 1 + argument % 6, j = i + 2; n > 0 && j < size; --n, ++j)
                raw += data[j] == '/' || data[j] == '\0' ? 'x' : char(data[j]);
            i += 1 + raw.size();
            const auto* known = std::find_if(kParts.begin(), kParts.end(),
                                             [&](const Part& p) { return raw == p.name; });
            // A raw part that spells a climbing entry counts as a climb. Past kClimbs the break
            // leaves the switch, so the part is dropped.
            if (known != kParts.end() && known->climbs && ++climbs > kClimbs)
                break;
            add(raw.empty() ? "x" : raw);
            break;
        }
        case kDots:
            // Up to 255 × 8 = 2040 "." parts, which lets names reach PATH_MAX.
            for (int n = 8 * argument; n > 0; --n)
                add(".");
            ++i;
            break;
        // Goes inside the name, not as a part. The kernel side is then skipped, so the save must
        // refuse the name.
        case kNul: name += '\0'; break;
        // Anywhere in the input, this makes the name end in '/'.
        case kTrailingSlash: trailingSlash = true; break;
        default: {
            // The same climb limit as raw parts: a dropped climb adds nothing.
            const Part& part = kParts[code % (kFirstPart + kParts.size()) - kFirstPart];
            if (part.climbs && ++climbs > kClimbs)
                break;
            add(part.name);
        }
        }
    }
    return trailingSlash ? name + '/' : name;
}

} // namespace

// Returns kFirstPart + i, which Name maps back to kParts[i]. A name not in the layout aborts.
char SaveNamePart(std::string_view part) {
    for (std::size_t i = 0; i < kParts.size(); ++i)
        if (part == kParts[i].name)
            return char(kFirstPart + i);
    Fail("no part is named " + std::string(part));
}

// The byte kLong followed by length − 250 as its argument. This holds for 250 to 257.
std::string SaveNameLongPart(int length) { return {char(kLong), char(length - 250)}; }

void CheckSaveNameInput(const std::uint8_t* data, std::size_t size) {
    Folders& f = Private();
    // Both twins are laid out afresh for each input, so no earlier save carries over.
    Lay(f, 0);
    Lay(f, 1);
    // An empty input is relative with no parts: the name "./", a folder, which the kernel's open
    // refuses.
    const bool absolute = size > 0 && (data[0] & 1) != 0;
    const std::string a = Name(data, size, absolute ? f.layout[0] + "/" : "./");
    const std::string b = Name(data, size, absolute ? f.layout[1] + "/" : "./");
    const std::string shown = Printable(a);

    // The kernel's way: open for writing, made if missing, emptied if there.
    bool kernelSaved = false;
    const std::string bytes = "the new picture";
    // A C string would end at the NUL and open a different name, so kernelSaved stays false.
    if (b.find('\0') == std::string::npos) {
        // O_NONBLOCK keeps the fifo from blocking. Absolute names ignore the folder descriptor;
        // relative ones start in B's layout.
        const int fd =
            ::openat(f.layoutFd[1], b.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        struct stat st {};
        // Only a regular file counts as saved. An open that succeeds on anything else counts as a
        // refusal.
        kernelSaved = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (kernelSaved)
            Must(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()), "write");
        if (fd >= 0)
            ::close(fd);
    }

    // Relative names start in A's layout, as the kernel's start in B's; the
    // working folder is the fuzzer's again after the save.
    const int working = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Relative names now resolve from A's "R", as B's do from layoutFd[1].
    Must(working >= 0 && ::fchdir(f.layoutFd[0]) == 0, "enter the layout");
    // 'S' is saved, 'C' is a create error, and 'W' is a write error.
    char end = 'S';
    try {
        // Built from the data and size, so a NUL inside the name is kept.
        SaveFile(QByteArray(a.data(), qsizetype(a.size())), QByteArray::fromStdString(bytes));
    } catch (const EFCreateError& e) {
        end = 'C';
        // A relative name is named after the working folder.
        char here[PATH_MAX];
        // Example: a = "./d/x.bmp" expects "Cannot create file <A's layout>/./d/x.bmp". The
        // expected text is cut at the first NUL.
        Must(::getcwd(here, sizeof here) != nullptr, "getcwd");
        const std::string expected =
            "Cannot create file " + (absolute ? a : std::string(here) + "/" + a);
        Require(e.what() == expected.substr(0, expected.find('\0')),
                "the error for " + shown + " does not name it: " + Printable(e.what()));
    } catch (const EWriteError&) {
        end = 'W';
    }
    // Returns to the fuzzer's working folder before any rule can abort.
    Must(::fchdir(working) == 0 && ::close(working) == 0, "leave the layout");
    Require(end != 'W', "a write error, where no write can fail: " + shown);
    Require((end == 'S') == kernelSaved,
            (kernelSaved ? "refused what the kernel saved: " : "saved what the kernel refused: ") +
                shown);

    // The first loop catches entries only in A, or entries that differ. The second catches entries
    // only in B.
    const Listing saved = Take(f.twin[0]), kernels = Take(f.twin[1]);
    for (const auto& [name, entry] : saved) {
        const auto other = kernels.find(name);
        Require(other != kernels.end(),
                Printable(name) + " is there only after the save of " + shown);
        // Under root, B's guard links loop by design, so any path holding "/s/guard" (guard,
        // guard-f, guard-dang) may differ.
        Require(other->second == entry || (f.root && name.find("/s/guard") != std::string::npos),
                Printable(name) + " differs from the kernel's after the save of " + shown);
    }
    for (const auto& [name, entry] : kernels)
        Require(saved.count(name) != 0, Printable(name) + " is missing after the save of " + shown);

    // Outside the twins.
    char sentinel[16];
    // Reads up to 16 bytes, so a grown sentinel shows as n ≠ 7.
    const int fd = ::open((f.top + "/sentinel").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, sentinel, sizeof sentinel) : -1;
    if (fd >= 0)
        ::close(fd);
    Require(n == 7 && std::memcmp(sentinel, "outside", 7) == 0,
            "the file outside the folders changed after the save of " + shown);
    const int topFd = ::open(f.top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Must(topFd >= 0, "open the private folder");
    // An O_PATH descriptor cannot be listed, so "." is reopened for reading.
    const int listFd = ::openat(topFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(topFd);
    DIR* dir = ::fdopendir(listFd);
    Must(dir != nullptr, "list the private folder");
    int entries = 0;
    while (const dirent* d = ::readdir(dir))
        entries += std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0;
    ::closedir(dir);
    // Only "sentinel", "A" and "B" may be there.
    Require(entries == 3, "something appeared beside the folders after the save of " + shown);
}
