// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include "Clock.h"
#include "Fail.h"

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(char** argv, bool piped) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (piped) {
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            Fail("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0)
        Fail(std::string("cannot start ") + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
        close(toChild[0]), close(fromChild[1]);
        in_ = toChild[1], out_ = fromChild[0];
    }
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::HasEnded() {
    if (!reaped_ && waitpid(pid_, nullptr, WNOHANG) == pid_)
        reaped_ = true;
    return reaped_;
}

std::string ChildProcess::Ask(const std::string& request) {
    const std::string line = request + "\n";
    if (in_ < 0 || write(in_, line.data(), line.size()) < 0)
        Fail("the program does not listen on its standard input");
    std::string answer;
    char c = 0;
    while (read(out_, &c, 1) == 1 && c != '\n')
        answer += c;
    return answer;
}

void ChildProcess::Stop() {
    if (in_ >= 0)
        close(in_), in_ = -1;
    else if (!HasEnded())
        kill(pid_, SIGTERM);
    for (int waited = 0; waited < 3000 && !HasEnded(); waited += 10) {
        if (waited == 1000)
            kill(pid_, SIGTERM);
        SleepMs(10);
    }
    if (!HasEnded()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
    if (out_ >= 0)
        close(out_), out_ = -1;
}
