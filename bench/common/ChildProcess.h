// SPDX-License-Identifier: MIT
#pragma once

// The program under measurement, started as a child of this process (which
// itself runs inside the round's D-Bus session, so the child finds the bus
// as on a desktop), optionally with its standard input and output piped.
#include <string>
#include <sys/types.h>

class ChildProcess {
  public:
    ChildProcess(char** argv, bool piped);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool HasEnded();

    // One request line to a piped child, its one answer line back.
    std::string Ask(const std::string& request);

    // Closes the pipe (a piped child leaves at its end), then SIGTERM, then
    // SIGKILL; waits for the child either way.
    void Stop();

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool reaped_ = false;
};
