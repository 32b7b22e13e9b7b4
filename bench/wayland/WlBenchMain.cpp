// SPDX-License-Identifier: MIT
// Measures a program from outside on a wlroots Wayland compositor (sway),
// as xbench does on an X server: it starts the program, follows what the
// output shows through screencopy (a copy of the output each time it
// changes), and drives a stroke with a virtual pointer. Prints one JSON
// object with xbench's names for the same figures.
//
//   wlbench MODE [OPTION...] -- PROGRAM [ARG...]
//
//   frame   first frame: from just before the program starts to the copy
//           that completed its settled picture (the output showing nothing
//           new for a second); memory once it is idle
//   steady  the same, then CPU per move, the program's and the
//           compositor's, over --moves moves --interval-ms apart, pressed
//           in the window's largest area of one colour
//
// Options: --server-pid PID (the compositor, for its CPU time), --probe
// (PROGRAM is the probe build: ask it how many segments it drew).
//
// The output's frame clock paces the copies: run the compositor's output at
// a high refresh rate (wlrows.py asks for 1000 Hz) so that a frame is timed
// to the millisecond, not to a 60 Hz tick.
#include "../common/ChildProcess.h"
#include "../common/Clock.h"
#include "../common/Fail.h"
#include "../common/ProcessStats.h"
#include "../common/UniformArea.h"
#include "../common/ZigzagPath.h"
#include "WatchedOutput.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

struct Options {
    std::string mode;
    int moves = 5000;
    double intervalMs = 1;
    pid_t serverPid = 0;
    bool probe = false;
    char** program = nullptr;
};

Options Parse(int argc, char** argv) {
    if (argc < 2)
        Fail("usage: wlbench frame|steady [OPTION...] -- PROGRAM [ARG...]");
    Options options;
    options.mode = argv[1];
    for (int i = 2; i < argc && !options.program; ++i) {
        const std::string arg = argv[i];
        const auto value = [&] {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--")
            options.program = argv + i + 1;
        else if (arg == "--moves")
            options.moves = std::atoi(value());
        else if (arg == "--interval-ms")
            options.intervalMs = std::atof(value());
        else if (arg == "--server-pid")
            options.serverPid = std::atoi(value());
        else if (arg == "--probe")
            options.probe = true;
        else
            Fail("unknown option " + arg);
    }
    if (!options.program || !*options.program)
        Fail("no program given after --");
    if (options.mode != "frame" && options.mode != "steady")
        Fail("unknown mode " + options.mode);
    return options;
}

std::uint64_t Hash(const Picture& picture) {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    for (const std::uint32_t p : picture.pixels)
        h = (h ^ p) * 1099511628211ull;
    return h;
}

Picture Crop(const Picture& picture, const Rect& r) {
    Picture part;
    part.width = r.width, part.height = r.height;
    part.pixels.reserve(std::size_t(r.width) * std::size_t(r.height));
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            part.pixels.push_back(picture.At(x, y));
    return part;
}

// The box of pixels that differ: the program's window, decorations included.
Rect Changed(const Picture& before, const Picture& after) {
    int x0 = after.width, y0 = after.height, x1 = -1, y1 = -1;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (before.At(x, y) != after.At(x, y))
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                y1 = std::max(y1, y);
    if (x1 < 0)
        Fail("the program showed nothing");
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

double ServerCpuMs(const Options& options) {
    return options.serverPid ? CpuMs(options.serverPid) : 0;
}

pid_t watched = 0;

void GiveUp(int) {
    if (watched > 0)
        kill(watched, SIGKILL);
    static const char message[] = "wlbench: gave up: the run took too long\n";
    if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
    }
    _exit(3);
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const Options options = Parse(argc, argv);
    signal(SIGALRM, GiveUp);
    alarm(240);

    WatchedOutput output;
    // The compositor draws the pointer into the output it copies: it waits
    // in a corner, away from where the window will be, so that neither the
    // window nor the program's choice of pointer changes what is watched.
    output.Move(0, 0);
    output.Sync();
    const Picture empty = output.Read();
    const std::uint64_t emptyHash = Hash(empty);
    output.Watch();
    output.Sync();

    const double started = NowMs();
    ChildProcess program(options.program, options.probe);
    watched = program.Pid();

    // Every copy until the output has shown something of the program and
    // then nothing new for a second.
    std::vector<std::pair<double, std::uint64_t>> seen;
    Picture picture, settled;
    std::vector<Rect> damaged;
    double at = 0;
    bool shown = false;
    while (output.NextChange(shown ? 1000 : 30000, at, picture, damaged)) {
        const std::uint64_t h = Hash(picture);
        shown = shown || h != emptyHash;
        if (shown)
            seen.emplace_back(at, h);
        settled = std::move(picture);
        if (at - started > 30000)
            Fail("the output never settled");
    }
    output.Unwatch();
    if (seen.empty())
        Fail("the program's window never showed");
    std::size_t first = seen.size() - 1;
    while (first > 0 && seen[first - 1].second == seen.back().second)
        --first;
    WaitUntilIdle(program.Pid());
    const Memory memory = MemoryOf(program.Pid());
    const Rect window = Changed(empty, settled);

    std::printf("{\"mode\": \"%s\", \"window\": [%d, %d, %d, %d]", options.mode.c_str(), window.x,
                window.y, window.width, window.height);
    std::printf(", \"first_frame_ms\": %.3f, \"last_change_ms\": %.3f, \"changes\": %d"
                ", \"rss_kb\": %ld, \"private_dirty_kb\": %ld",
                seen[first].first - started, seen.back().first - started, int(seen.size()),
                memory.rssKb, memory.privateDirtyKb);

    if (options.mode == "steady") {
        Rect area = LargestUniformArea(Crop(settled, window));
        area.x += window.x, area.y += window.y;
        const ZigzagPath path(area, options.moves + 1);
        // Read while the pointer, which the compositor draws into the copy,
        // is still in its corner.
        const Picture before = Crop(output.Read(), area);
        output.Move(path[0].x, path[0].y);
        output.Sync();
        SleepMs(100);
        output.Button(true);
        WaitUntilIdle(program.Pid());

        const double programCpu = CpuMs(program.Pid()), serverCpu = ServerCpuMs(options);
        const double begin = NowMs();
        double next = begin;
        for (int i = 1; i <= options.moves; ++i, next += options.intervalMs) {
            SleepUntilMs(next);
            output.Move(path[std::size_t(i)].x, path[std::size_t(i)].y);
            output.Flush();
            if (i % 250 == 0) // the compositor keeps up, so no request waits long
                output.Sync();
        }
        output.Sync();
        const double sent = NowMs() - begin;
        WaitUntilIdle(program.Pid(), 20000);
        if (options.serverPid)
            WaitUntilIdle(options.serverPid, 5000);
        const double programUsed = CpuMs(program.Pid()) - programCpu;
        const double serverUsed = ServerCpuMs(options) - serverCpu;
        output.Button(false);
        output.Move(0, 0);
        output.Sync();
        WaitUntilIdle(program.Pid());
        const Picture after = Crop(output.Read(), area);
        std::printf(", \"area\": [%d, %d, %d, %d], \"moves\": %d, \"send_ms\": %.3f"
                    ", \"program_cpu_ms\": %.1f, \"server_cpu_ms\": %.1f, \"moves_drawn\": %d",
                    area.x, area.y, area.width, area.height, options.moves, sent, programUsed,
                    serverUsed, path.MovesDrawn(before, after, std::size_t(options.moves)));
        if (options.probe)
            std::printf(", \"segments\": %ld", std::atol(program.Ask("count").c_str()));
    }
    std::printf("}\n");
    std::fflush(stdout);
    program.Stop();
    return 0;
}
