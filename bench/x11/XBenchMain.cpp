// SPDX-License-Identifier: MIT
// Measures a program from outside, as a user meets it on an X server: it
// starts the program, watches its top-level window through XDamage and
// reads the screen back (XGetImage), and drives a stroke through XTest.
// Prints one JSON object.
//
//   xbench MODE [OPTION...] -- PROGRAM [ARG...]
//
// Every mode first waits for the settled picture (the first frame, below),
// finds the picture being edited (the largest area of one colour), presses
// the left button in it and then moves along a zigzag (ZigzagPath):
//
//   frame   first frame: from just before the program starts to the change
//           that completed its settled picture; memory once it is idle;
//           then input to pixels over --moves moves --interval-ms apart
//   steady  CPU per move, the program's and the X server's, over --moves
//           moves --interval-ms apart
//   burst   the same for --moves moves sent at once, and when the last of
//           them showed (-1: never); then, up to --total-moves in all, more
//           moves, and memory at the end
//
// Every mode ends with how many moves reached the picture (moves_drawn,
// see ZigzagPath) and, for the probe, how many segments it drew.
//
// Options: --server-pid PID (the X server, for its CPU time), --key KEYSYM
// (pressed with the window focused before the stroke: a tool's shortcut),
// --probe (PROGRAM is the probe build: ask it how many segments it drew).
#include "../common/ChildProcess.h"
#include "../common/Clock.h"
#include "../common/Fail.h"
#include "../common/ProcessStats.h"
#include "../common/UniformArea.h"
#include "../common/ZigzagPath.h"
#include "FirstFrame.h"
#include "InputToPixels.h"
#include "PointerDriver.h"
#include "WatchedWindow.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Options {
    std::string mode;
    int moves = 600;
    long totalMoves = 0;
    double intervalMs = 4;
    pid_t serverPid = 0;
    const char* key = nullptr;
    bool probe = false;
    char** program = nullptr;
};

Options Parse(int argc, char** argv) {
    if (argc < 2)
        Fail("usage: xbench frame|steady|burst [OPTION...] -- PROGRAM [ARG...]");
    Options options;
    options.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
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
        else if (arg == "--total-moves")
            options.totalMoves = std::atol(value());
        else if (arg == "--interval-ms")
            options.intervalMs = std::atof(value());
        else if (arg == "--server-pid")
            options.serverPid = std::atoi(value());
        else if (arg == "--key")
            options.key = value();
        else if (arg == "--probe")
            options.probe = true;
        else
            Fail("unknown option " + arg);
        if (options.program)
            break;
    }
    if (!options.program || !*options.program)
        Fail("no program given after --");
    if (options.mode != "frame" && options.mode != "steady" && options.mode != "burst")
        Fail("unknown mode " + options.mode);
    return options;
}

// Pixels of `area` that differ between the two pictures.
long Changed(const Picture& before, const Picture& after) {
    long count = 0;
    for (std::size_t i = 0; i < before.pixels.size(); ++i)
        count += before.pixels[i] != after.pixels[i] ? 1 : 0;
    return count;
}

double ServerCpuMs(const Options& options) {
    return options.serverPid ? CpuMs(options.serverPid) : 0;
}

// Waits until the program and the server have both stopped working.
void WaitUntilAllIdle(const ChildProcess& program, const Options& options) {
    WaitUntilIdle(program.Pid(), 20000);
    if (options.serverPid)
        WaitUntilIdle(options.serverPid, 5000);
}

pid_t watched = 0;

// A run that hangs (a program waiting for something that never comes) must
// not hold up the bench: leave, and take the program along.
void GiveUp(int) {
    if (watched > 0)
        kill(watched, SIGKILL);
    static const char message[] = "xbench: gave up: the run took too long\n";
    if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
    }
    _exit(3);
}

} // namespace

int main(int argc, char** argv) {
    XInitThreads(); // two connections, each used by one thread
    signal(SIGPIPE, SIG_IGN);
    const Options options = Parse(argc, argv);
    signal(SIGALRM, GiveUp);
    alarm(240);

    WatchedWindow window;
    const double started = NowMs();
    ChildProcess program(options.program, options.probe);
    watched = program.Pid();
    const double mapped = window.WaitForMap(program, 30000);
    const FirstFrame frame = WatchFirstFrame(window, 1000, 30000);
    WaitUntilIdle(program.Pid());
    const Memory shown = MemoryOf(program.Pid());

    const Rect area = LargestUniformArea(frame.settled);
    int originX = 0, originY = 0;
    window.Origin(originX, originY);
    PointerDriver hand(originX, originY);
    if (options.key) {
        window.Focus();
        hand.Key(options.key);
        window.WaitQuiet(300, 5000);
    }
    const ZigzagPath path(area, options.moves + 1);
    hand.Move(path[0]);
    hand.Sync();
    window.WaitQuiet(100, 2000);
    hand.Button(true);
    window.WaitQuiet(200, 5000);
    WaitUntilAllIdle(program, options);
    const Picture before = window.Read(area);

    std::printf("{\"mode\": \"%s\", \"window\": [%d, %d], \"area\": [%d, %d, %d, %d]",
                options.mode.c_str(), window.Width(), window.Height(), area.x, area.y, area.width,
                area.height);
    std::printf(
        ", \"mapped_ms\": %.3f, \"first_frame_ms\": %.3f, \"last_change_ms\": %.3f"
        ", \"changes\": %d, \"copy_matches\": %s, \"rss_kb\": %ld, \"private_dirty_kb\": %ld",
        mapped - started, frame.settledAtMs - started, frame.lastChangeMs - started, frame.changes,
        frame.copyMatches ? "true" : "false", shown.rssKb, shown.privateDirtyKb);

    if (options.mode == "frame") {
        const InputToPixels seen =
            MeasureInputToPixels(window, hand, path, area, before, options.intervalMs);
        std::printf(", \"unseen\": %d, \"latency_ms\": [", seen.unseen);
        for (std::size_t i = 0; i < seen.latencyMs.size(); ++i)
            std::printf("%s%.3f", i ? ", " : "", seen.latencyMs[i]);
        std::printf("]");
    } else {
        const double programCpu = CpuMs(program.Pid()), serverCpu = ServerCpuMs(options);
        const double first = NowMs();
        double sent = 0, lastVisible = -1;
        if (options.mode == "steady") {
            double next = first;
            for (int i = 1; i <= options.moves; ++i, next += options.intervalMs) {
                SleepUntilMs(next);
                hand.Move(path[std::size_t(i)]);
                hand.Flush();
            }
            hand.Sync();
            sent = NowMs() - first;
        } else {
            for (int i = 1; i <= options.moves; ++i) {
                hand.Move(path[std::size_t(i)]);
                if (i % 256 == 0)
                    hand.Flush();
            }
            hand.Sync();
            // The last move on screen: its own pixel or its end point (a
            // program that merged moves draws the end, not the midpoint).
            const double taken = NowMs();
            sent = taken - first;
            const std::size_t last = std::size_t(options.moves);
            const auto shows = [&] {
                for (const Point p : {path.Midpoint(last), path[last]})
                    if (window.Pixel(p.x, p.y) != before.At(p.x - area.x, p.y - area.y))
                        return true;
                return false;
            };
            double at = 0;
            std::vector<Rect> damaged;
            window.NextDamage(0, at, damaged); // clears what came before
            if (shows())
                lastVisible = NowMs() - taken;
            // A program that never draws the last move goes quiet instead.
            while (lastVisible < 0 && window.NextDamage(2000, at, damaged))
                if (shows())
                    lastVisible = at - taken;
        }
        WaitUntilAllIdle(program, options);
        const double programUsed = CpuMs(program.Pid()) - programCpu;
        const double serverUsed = ServerCpuMs(options) - serverCpu;
        std::printf(", \"moves\": %d, \"send_ms\": %.3f, \"program_cpu_ms\": %.1f"
                    ", \"server_cpu_ms\": %.1f, \"last_visible_ms\": %.3f",
                    options.moves, sent, programUsed, serverUsed, lastVisible);
    }

    hand.Button(false);
    window.WaitQuiet(200, 5000);
    WaitUntilAllIdle(program, options);
    const Picture after = window.Read(area);
    std::printf(", \"moves_drawn\": %d, \"pixels_changed\": %ld",
                path.MovesDrawn(before, after, std::size_t(options.moves)), Changed(before, after));
    if (options.probe) // the answer is "SEGMENTS LAST_MS"
        std::printf(", \"segments\": %ld", std::atol(program.Ask("count").c_str()));

    // More moves, round the same path, for the memory a long session leaves.
    if (options.totalMoves > options.moves) {
        hand.Move(path[0]);
        hand.Button(true);
        for (long i = options.moves; i < options.totalMoves; ++i) {
            hand.Move(path[std::size_t(i % long(path.size()))]);
            if (i % 5000 == 0) {
                hand.Sync();
                WaitUntilIdle(program.Pid(), 20000);
            }
        }
        hand.Sync();
        hand.Button(false);
        WaitUntilAllIdle(program, options);
        const Memory end = MemoryOf(program.Pid());
        std::printf(", \"total_moves\": %ld, \"end_rss_kb\": %ld, \"end_private_dirty_kb\": %ld",
                    options.totalMoves, end.rssKb, end.privateDirtyKb);
    }
    std::printf("}\n");
    std::fflush(stdout);
    program.Stop();
    return 0;
}
