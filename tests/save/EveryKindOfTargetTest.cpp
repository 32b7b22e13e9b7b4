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
#include "SaveFixture.h"

#include "files/FileErrors.h"

#include <climits>
#include <csignal>
#include <functional>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>

namespace savetest {
namespace {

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

// All a child writes to the pipe `fd` until it ends, then how it ended.
std::string Collect(int fd, pid_t pid, int& status) {
    std::string out;
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(fd);
    ::waitpid(pid, &status, 0);
    return out;
}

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
        if (row.saver == Who::Saver && Root() && !BecomeNobody())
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
    int status = 0;
    const std::string line = Collect(fds[0], pid, status);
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
    int status = 0;
    const std::string out = Collect(fds[0], pid, status);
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
    const auto folder = [](const QByteArray& name) { return [=](Layout& l) { l.Dir(name); }; };
    // The folders of `path`, and the file itself where `file` is set.
    const auto deepPath = [](const QByteArray& path, bool file) {
        return [=](Layout& l) {
            l.Folders(path.left(path.lastIndexOf('/')));
            if (file)
                l.File(path);
        };
    };
    const auto lockedFolder = [](Layout& l) {
        l.Dir("locked");
        l.File("locked/p.bmp");
        l.Mode("locked", 0555);
    };
    const auto hardLinks = [](mode_t mode) {
        return [=](Layout& l) {
            l.File("a.bmp", kEarlier, mode);
            l.HardLink("b.bmp", "a.bmp");
        };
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
    const auto linkToReadOnly = [](Layout& l) {
        l.File("p.bmp", kEarlier, 0444);
        l.Link("link.bmp", "p.bmp");
    };
    const auto linkUpFromTarget = [](Layout& l) {
        l.Dir("a");
        l.Dir("a/b");
        l.Link("link", "a/b");
    };
    const auto danglingIntoMissing = [](Layout& l) { l.Link("lost.bmp", "gone/p.bmp"); };
    const auto loop = [](Layout& l) {
        l.Link("loop-a.bmp", "loop-b.bmp");
        l.Link("loop-b.bmp", "loop-a.bmp");
    };
    const auto nonUtf8File = [](Layout& l) {
        l.Dir("caf\xe9");
        l.File("caf\xe9/\xff.bmp");
    };
    // A copy of /dev/null, and a FIFO: `linked`, through a link to them.
    const auto device = [](bool linked) {
        return [=](Layout& l) {
            l.Device(linked ? "null" : "null.bmp");
            if (linked)
                l.Link("null.bmp", "null");
        };
    };
    const auto fifo = [](bool linked) {
        return [=](Layout& l) {
            l.Fifo(linked ? "pipe" : "pipe.bmp");
            if (linked)
                l.Link("pipe.bmp", "pipe");
        };
    };
    const auto sticky = [](mode_t fileMode) {
        return [=](Layout& l) {
            l.Dir("shared", 01777, Who::Me);
            l.File("shared/p.bmp", kEarlier, fileMode, Who::SomeoneElse);
        };
    };
    // Another user's file under the name the save tries first for its own
    // temporary file, put there to stop it or to have it taken away.
    const auto plantedTemporary = [](Who earlierOwner) {
        return [=](Layout& l) {
            l.Dir("shared", 01777, Who::Me);
            l.File("shared/p.bmp", kEarlier, 0644, earlierOwner);
            l.File("shared/" + TemporaryNameFor("p.bmp"), kEarlier, 0644, Who::SomeoneElse);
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
    const auto plantedHardLink = [=](Layout& l) {
        l.NeedRoot("a link planted by another user");
        shared(Who::Me, Who::Saver)(l);
        l.HardLink("shared/p.bmp", "victim.bmp");
    };
    using L = Layout;
    const auto aclFile = [](Layout& l) {
        l.File("p.bmp", kEarlier, 0660);
        l.Acl("p.bmp", {{L::kOwner, 6},
                        {L::kUser, 6, kSomeoneElse},
                        {L::kGroup, 0},
                        {L::kMask, 6},
                        {L::kOthers, 0}});
    };
    const auto aclFolder = [](Layout& l) {
        l.Dir("pictures");
        l.File("pictures/p.bmp", kEarlier, 0640);
        l.Acl("pictures",
              {{L::kOwner, 7},
               {L::kUser, 7, kSomeoneElse},
               {L::kGroup, 5},
               {L::kMask, 7},
               {L::kOthers, 5}},
              true);
    };
    const auto userAttributes = [](Layout& l) {
        l.File("p.bmp");
        l.Attribute("p.bmp", "user.origin", "a camera");
        l.Attribute("p.bmp", "user.empty", "");
    };
    const auto appendOnly = [](bool withFile, Who owner) {
        return [=](Layout& l) {
            l.Dir("log", 0755, owner);
            if (withFile)
                l.File("log/p.bmp", kEarlier, 0644, owner);
            l.AppendOnly("log");
        };
    };
    const auto appendOnlyFile = [](Layout& l) {
        l.File("log.bmp", kEarlier, 0644, Who::Me);
        l.AppendOnly("log.bmp");
    };
    const rlim_t whole = rlim_t(kPicture.size());
    const rlim_t none = RLIM_INFINITY;
    const QByteArray utf8Missing = "t\xc3\xb4t/\xc3\xa9t\xc3\xa9.bmp";
    const QByteArray nonUtf8New = "\xe9t\xe9/na\xefve.bmp";
    // clang-format off
    // what; laid out; saved to; how it ends; holding the picture after; saver; size limit; relative; no /proc
    std::vector<Row> rows = {
        // Saved.
        {"a new file", {}, "new.bmp", End::New, {"new.bmp"}},
        {"an earlier file", earlier("p.bmp"), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0640 file", earlier("p.bmp", 0640), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0604 file", earlier("p.bmp", 0604), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0755 file", earlier("p.bmp", 0755), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a 0444 file, saved by root", byRoot("p.bmp", 0444), "p.bmp", End::Replaced, {"p.bmp"}, Who::Me},
        {"a 0060 file, saved by root", byRoot("p.bmp", 060), "p.bmp", End::Replaced, {"p.bmp"}, Who::Me},
        {"another user's file, saved by root", earlier("p.bmp", 0640, Who::SomeoneElse), "p.bmp", End::Replaced, {"p.bmp"}, Who::Me},
        {"a relative link", links, "relative.bmp", End::Replaced, {"pictures/a.bmp"}},
        {"an absolute link", links, "absolute.bmp", End::Replaced, {"pictures/b.bmp"}},
        {"a link to a link", links, "chain.bmp", End::Replaced, {"pictures/d.bmp"}},
        {"a dangling link: its target is made", links, "dangling.bmp", End::New, {"pictures/c.bmp"}},
        {"a writable file in a read-only folder: no room to keep the earlier one", lockedFolder, "locked/p.bmp", End::CannotCreate},
        {"a file with two hard links", hardLinks(0644), "a.bmp", End::InPlace, {"a.bmp", "b.bmp"}},
        {"another user's writable file in a sticky folder", sticky(0666), "shared/p.bmp", End::InPlace, {"shared/p.bmp"}},
        {"another user's file under the temporary name, in a sticky folder", plantedTemporary(Who::Saver), "shared/p.bmp", End::Replaced, {"shared/p.bmp"}},
        {"another user's file under the temporary name, in a sticky folder, saved by root", plantedTemporary(Who::Me), "shared/p.bmp", End::Replaced, {"shared/p.bmp"}, Who::Me},
        {"a 255-byte name, new", {}, name255, End::New, {name255}},
        {"a 255-byte name, existing", earlier(name255), name255, End::Replaced, {name255}},
        {"a path of PATH_MAX - 1 bytes, existing", deepPath(longest, true), longest, End::Replaced, {longest}},
        {"non-UTF-8 folder and file names, existing", nonUtf8File, "caf\xe9/\xff.bmp", End::Replaced, {"caf\xe9/\xff.bmp"}},
        {"non-UTF-8 folder and file names, new", folder("\xe9t\xe9"), nonUtf8New, End::New, {nonUtf8New}},
        {"a size limit with room for the whole file", earlier("p.bmp"), "p.bmp", End::Replaced, {"p.bmp"}, Who::Saver, whole},
        {"a full file system with no inode free, a longer earlier file", full(true, true, kEarlier), "full/p.bmp", End::CannotCreate, {}, Who::Me},
        {"an earlier file, where files without a name cannot be linked in (no /proc)", earlier("p.bmp", 0640), "p.bmp", End::Replaced, {"p.bmp"}, Who::Saver, none, false, true},
        {"a new file, where files without a name cannot be linked in (no /proc)", {}, "new.bmp", End::New, {"new.bmp"}, Who::Saver, none, false, true},
        {"a name through a link, then '..': the folder above the link's target", linkUpFromTarget, "link/../x.bmp", End::New, {"a/x.bmp"}},
        {"the saver's own link in a sticky folder", planted(Who::Me, Who::Saver, "shared/p.bmp", "../victim.bmp", Who::Saver), "shared/p.bmp", End::Replaced, {"victim.bmp"}},
        {"the sticky folder's owner's link", planted(Who::SomeoneElse, Who::Saver, "shared/p.bmp", "../victim.bmp", Who::SomeoneElse), "shared/p.bmp", End::Replaced, {"victim.bmp"}},
        {"a file with an ACL: a named user, a mask, nothing for its group", aclFile, "p.bmp", End::Replaced, {"p.bmp"}},
        {"a file with user extended attributes", userAttributes, "p.bmp", End::Replaced, {"p.bmp"}},
        {"a file without an ACL in a folder that gives one to new files", aclFolder, "pictures/p.bmp", End::Replaced, {"pictures/p.bmp"}},
        {"a set-user-ID and set-group-ID file of the saver's", earlier("p.bmp", 06755), "p.bmp", End::Replaced, {"p.bmp"}},
        {"a set-user-ID file with two hard links", hardLinks(04755), "a.bmp", End::InPlace, {"a.bmp", "b.bmp"}},
        {"a file in an append-only folder: the earlier one could not be kept beside it", appendOnly(true, Who::Saver), "log/p.bmp", End::CannotCreate},
        {"a file in an append-only folder, saved by root", appendOnly(true, Who::Me), "log/p.bmp", End::CannotCreate, {}, Who::Me},
        {"a new file in an append-only folder", appendOnly(false, Who::Saver), "log/new.bmp", End::New, {"log/new.bmp"}},

        // Refused.
        {"a missing folder", {}, "gone/p.bmp", End::CannotCreate, {}, Who::Saver, none, true},
        {"a missing folder, named in UTF-8", {}, utf8Missing, End::CannotCreate},
        {"a missing folder, named outside UTF-8", {}, "\xe9t\xe9/p.bmp", End::CannotCreate},
        {"a folder", folder("album"), "album", End::CannotCreate},
        {"a folder, named with a trailing slash", folder("album"), "album/", End::CannotCreate},
        {"a 0444 file", earlier("p.bmp", 0444), "p.bmp", End::CannotCreate},
        {"a link to a 0444 file", linkToReadOnly, "link.bmp", End::CannotCreate},
        {"another user's read-only file in a sticky folder", sticky(0644), "shared/p.bmp", End::CannotCreate},
        {"a 256-byte name", {}, name256, End::CannotCreate},
        {"a path past PATH_MAX", deepPath(tooLong, false), tooLong, End::CannotCreate},
        {"a character device (a copy of /dev/null)", device(false), "null.bmp", End::CannotCreate, {}, Who::Me},
        {"a link to a character device", device(true), "null.bmp", End::CannotCreate, {}, Who::Me},
        {"a FIFO", fifo(false), "pipe.bmp", End::CannotCreate, {}, Who::Me},
        {"a link to a FIFO", fifo(true), "pipe.bmp", End::CannotCreate, {}, Who::Me},
        {"a dangling link into a missing folder", danglingIntoMissing, "lost.bmp", End::CannotCreate},
        {"a loop of links", loop, "loop-a.bmp", End::CannotCreate},
        {"an append-only file", appendOnlyFile, "log.bmp", End::CannotCreate, {}, Who::Me},
        {"another user's link to a file, planted in a sticky folder", planted(Who::Me, Who::Saver, "shared/p.bmp", "../victim.bmp", Who::SomeoneElse), "shared/p.bmp", End::CannotCreate},
        {"another user's dangling link, planted in a sticky folder", planted(Who::Me, Who::Saver, "shared/p.bmp", "../made.bmp", Who::SomeoneElse), "shared/p.bmp", End::CannotCreate},
        {"another user's link in a third user's sticky folder, saved by root", planted(Who::SomeoneElse, Who::Me, "shared/p.bmp", "../victim.bmp", Who::Saver), "shared/p.bmp", End::CannotCreate, {}, Who::Me},
        {"another user's link to a folder, planted in a sticky folder, mid-name", planted(Who::Me, Who::Saver, "shared/sub", "..", Who::SomeoneElse), "shared/sub/victim.bmp", End::CannotCreate},
        {"a hard link planted in a sticky folder", plantedHardLink, "shared/p.bmp", End::CannotCreate},
        {"a full file system with no inode free, a new file", full(false, true, {}), "full/new.bmp", End::CannotCreate, {}, Who::Me},

        // Writing fails.
        {"a size limit of 0", earlier("p.bmp"), "p.bmp", End::WriteError, {}, Who::Saver, 0},
        {"a size limit inside the header", earlier("p.bmp"), "p.bmp", End::WriteError, {}, Who::Saver, 54},
        {"a size limit one byte short", earlier("p.bmp"), "p.bmp", End::WriteError, {}, Who::Saver, whole - 1},
        {"a size limit, a new file", {}, "new.bmp", End::WriteError, {}, Who::Saver, 54},
        {"a size limit, rewriting in place", hardLinks(0644), "a.bmp", End::WriteError, {}, Who::Saver, 54},
        {"a full file system, a new file", full(true, false, {}), "full/new.bmp", End::WriteError, {}, Who::Me},
        {"a full file system, an earlier file", full(true, false, kEarlier), "full/p.bmp", End::WriteError, {}, Who::Me},
        {"a full file system with no inode free, a shorter earlier file", full(true, true, kShortEarlier), "full/p.bmp", End::CannotCreate, {}, Who::Me},
    };
    // clang-format on
    return rows;
}

std::string Expected(const Row& row, const QByteArray& folder) {
    if (row.end == End::CannotCreate)
        return "Cannot create file " + (folder + '/' + row.name).toStdString();
    return row.end == End::WriteError ? "Stream write error" : "";
}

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

} // namespace
} // namespace savetest
