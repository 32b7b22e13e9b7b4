// SPDX-License-Identifier: MIT
// One save, as the program makes it, for the tests that run it on mounted
// file systems:
//
//   save_probe [--uid N] [--at K (--kill | --run COMMAND)] FILE PICTURE
//
// saves the bytes of the file PICTURE to FILE (as user N, group N when given)
// and prints how it ended: "saved", or "create: MESSAGE" / "write: MESSAGE"
// for the program's two errors. With --at the save runs in a traced child
// (ptrace) and, as it enters its K-th system call, is killed (SIGKILL, as
// kill -9 or a crash) or waits while COMMAND runs (sh -c), then goes on: a
// stick pulled or a server stalled at that moment. "killed" then, or how it
// ended if it made fewer calls, and "ran" after that when COMMAND ran. Exit status 0 whatever the
// save did; 2 when the probe itself could not run.
#include "files/FileErrors.h"
#include "files/SaveFile.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The save, its ending on standard output.
int Save(const char* fileName, const QByteArray& bytes) {
    try {
        SaveFile(QByteArray(fileName), bytes);
        std::puts("saved");
    } catch (const EFCreateError& e) {
        std::printf("create: %s\n", e.what());
    } catch (const EWriteError& e) {
        std::printf("write: %s\n", e.what());
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}

int Usage() {
    std::fputs("usage: save_probe [--uid N] [--at K (--kill | --run COMMAND)] FILE PICTURE\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long uid = -1, at = 0;
    bool kill = false;
    const char* command = nullptr;
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--uid")
            uid = std::atol(argv[++i]);
        else if (option == "--at")
            at = std::atol(argv[++i]);
        else if (option == "--kill")
            kill = true;
        else if (option == "--run")
            command = argv[++i];
        else
            return Usage();
    }
    if (argc - i != 2 || (at > 0) != (kill || command))
        return Usage();
    QFile picture(QString::fromLocal8Bit(argv[i + 1]));
    if (!picture.open(QIODevice::ReadOnly))
        return Usage();
    const QByteArray bytes = picture.readAll();
    const char* fileName = argv[i];

    const auto become = [&] {
        return uid < 0 || (::setresgid(gid_t(uid), gid_t(uid), gid_t(uid)) == 0 &&
                           ::setresuid(uid_t(uid), uid_t(uid), uid_t(uid)) == 0);
    };
    if (at == 0)
        return become() ? Save(fileName, bytes) : 2;

    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        if (!become() || ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(2);
        ::raise(SIGSTOP);
        ::_exit(Save(fileName, bytes));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return 2;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    long calls = 0;
    bool done = false; // the command has run: the save goes on untraced
    for (;;) {
        if (::ptrace(done ? PTRACE_CONT : PTRACE_SYSCALL, child, nullptr, nullptr) != 0 ||
            ::waitpid(child, &status, 0) != child)
            return 2;
        if (WIFEXITED(status)) {
            if (done && WEXITSTATUS(status) == 0)
                std::puts("ran");
            return WEXITSTATUS(status);
        }
        if (WIFSIGNALED(status))
            return 2;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80))
            continue;
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY || ++calls != at)
            continue;
        if (kill) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            std::puts("killed");
            return 0;
        }
        const int ran = std::system(command);
        done = true;
        if (ran != 0)
            std::fprintf(stderr, "save_probe: '%s' failed (%d)\n", command, ran);
    }
}
