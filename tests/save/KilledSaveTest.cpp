// SPDX-License-Identifier: MIT
// Saves killed at every one of their system calls in turn: what a kill -9
// or a crash can leave, and what the next save makes of it.
#include "SaveFixture.h"

#include "files/FileErrors.h"
#include "files/SaveFile.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <sys/ptrace.h>
#include <sys/wait.h>

namespace savetest {
namespace {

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
        if (saver == Who::Saver && Root() && !BecomeNobody())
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
// new, or (in place) the earlier picture whole in the backup beside it
// (".plumero-" and six letters, ".bmp"), everything else as it was, and at
// most a temporary file holding the whole new picture (`tempLeft`).
// Returns what is wrong.
std::string AfterAKill(const Listing& before, const Listing& after,
                       const QList<QByteArray>& targets, bool inPlace, bool& tempLeft) {
    std::string out;
    tempLeft = false;
    const auto backup = [&](const QByteArray& name) {
        return inPlace && !before.count(name) && name.startsWith(".plumero-") &&
               name.endsWith(".bmp");
    };
    QByteArray kept; // what the backup holds
    for (const auto& [name, now] : after)
        if (backup(name))
            kept = now.data;
    for (const auto& [name, now] : after) {
        const auto was = before.find(name);
        if (was == before.end() && !targets.contains(name)) {
            if (backup(name))
                continue;
            if (name.startsWith(".plumero-") && now.data == kPicture) {
                tempLeft = true;
                if (name != TemporaryNameFor(targets.front()))
                    out += Printable(name) + ": is not the save's fixed temporary name\n";
            } else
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
        const bool fine = data == kPicture || (was != before.end() && data == earlier) ||
                          (was != before.end() && kept == earlier);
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
    const auto earlier = [](Who owner, mode_t mode) {
        return [=](Layout& l) { l.File("p.bmp", kEarlier, mode, owner); };
    };
    const auto hardLinks = [](Layout& l) {
        l.File("a.bmp");
        l.HardLink("b.bmp", "a.bmp");
    };
    // clang-format off
    // what; laid out; saved to; the files the save may change; in place; saver
    const std::vector<Case> cases = {
        {"a new file", {}, "new.bmp", {"new.bmp"}},
        {"an earlier file, replaced whole", earlier(Who::Saver, 0644), "p.bmp", {"p.bmp"}},
        {"another user's file, replaced whole by root", earlier(Who::SomeoneElse, 0640), "p.bmp", {"p.bmp"}, false, Who::Me},
        {"a file with two hard links, rewritten in place", hardLinks, "a.bmp", {"a.bmp", "b.bmp"}, true},
    };
    // clang-format on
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

} // namespace
} // namespace savetest
