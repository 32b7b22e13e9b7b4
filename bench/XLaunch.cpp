// Starts a program on the X server in DISPLAY and watches it from outside,
// as a user would see it. Prints one JSON line.
//
//   xlaunch start PROGRAM [ARG...]
//       start-up: from just before the program is started to the MapNotify
//       of its top-level window; then, once it has gone idle, its memory
//   xlaunch burst PROBE
//       10,000 motion events with the left button held, sent through XTest
//       into the probe build of our program, which counts the segments
//
// The map is watched as an event, not polled for: the root window's
// SubstructureNotify reports the top-level the moment the server maps it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "xlaunch: %s\n", message.c_str());
    std::exit(2);
}

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void SleepMs(int ms) {
    const timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

struct Child {
    pid_t pid = -1;
    int in = -1, out = -1; // our ends of its stdin and stdout, when piped
};

Child Spawn(char** argv, bool piped) {
    Child child;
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
    if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv, environ) != 0)
        Fail(std::string("cannot start ") + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
        close(toChild[0]), close(fromChild[1]);
        child.in = toChild[1], child.out = fromChild[0];
    }
    return child;
}

// The first top-level window mapped after the program started: on a server
// with no window manager nothing else maps windows, and menus or tooltips
// (override-redirect) are not the window.
Window WaitForMap(Display* display, pid_t pid, double timeoutMs) {
    const double deadline = NowMs() + timeoutMs;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                return event.xmap.window;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            Fail("the program ended before its window was mapped");
        if (NowMs() > deadline)
            Fail("no window was mapped");
        poll(&connection, 1, 20);
    }
}

// CPU time used so far, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2)); // after "(comm)"
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) // fields 3.. of the stat line
        if (i == 14)
            utime = std::atol(field.c_str());
        else if (i == 15)
            stime = std::atol(field.c_str());
    return utime + stime;
}

// Idle: no CPU time used for 150 ms running (the counter's grain is 10 ms).
void WaitUntilIdle(pid_t pid) {
    long last = CpuTicks(pid);
    for (int quiet = 0, waited = 0; quiet < 3 && waited < 5000; waited += 50) {
        SleepMs(50);
        const long now = CpuTicks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

// Rss and private (clean + dirty) memory, in kB.
std::pair<long, long> Memory(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long rss = 0, priv = 0;
    for (std::string line; std::getline(rollup, line);) {
        char key[32] = "";
        long kb = 0;
        if (std::sscanf(line.c_str(), "%31s %ld kB", key, &kb) != 2)
            continue; // the heading line
        if (std::strcmp(key, "Rss:") == 0)
            rss = kb;
        else if (std::strcmp(key, "Private_Clean:") == 0 || std::strcmp(key, "Private_Dirty:") == 0)
            priv += kb;
    }
    return {rss, priv};
}

std::string WindowName(Display* display, Window window) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(display, window, &name) && name)
        out = name;
    XFree(name);
    return out;
}

void Stop(Child& child) {
    if (child.in >= 0)
        close(child.in); // the probe leaves at the end of its input
    else
        kill(child.pid, SIGTERM);
    for (int waited = 0; waited < 2000; waited += 10) {
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid)
            return;
        if (waited == 500)
            kill(child.pid, SIGTERM);
        SleepMs(10);
    }
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
}

// One request line to the probe, one answer line back.
std::string Ask(const Child& probe, const char* request) {
    if (write(probe.in, request, std::strlen(request)) < 0)
        Fail("the probe does not listen");
    std::string line;
    char c = 0;
    while (read(probe.out, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

int Start(Display* display, char** argv) {
    const double started = NowMs();
    Child child = Spawn(argv, false);
    const Window window = WaitForMap(display, child.pid, 20000);
    const double mapped = NowMs();
    WaitUntilIdle(child.pid);
    const auto [rss, priv] = Memory(child.pid);
    std::printf("{\"startup_ms\": %.3f, \"rss_kb\": %ld, \"private_kb\": %ld, \"name\": \"%s\"}\n",
                mapped - started, rss, priv, WindowName(display, window).c_str());
    Stop(child);
    return 0;
}

int Burst(Display* display, char** argv) {
    constexpr int kEvents = 10000;
    Child probe = Spawn(argv, true);
    WaitForMap(display, probe.pid, 20000);
    WaitUntilIdle(probe.pid);

    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(Ask(probe, "area\n").c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4)
        Fail("the probe gave no drawing area");
    // Round and round four points a few pixels apart in the middle of the
    // area: every event a move, every move a short segment.
    const int cx = x + width / 2, cy = y + height / 2;
    const int path[4][2] = {{cx + 3, cy + 1}, {cx + 6, cy}, {cx + 3, cy - 1}, {cx, cy}};
    const int screen = DefaultScreen(display);

    XTestFakeMotionEvent(display, screen, cx - 3, cy, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const double first = NowMs();
    for (int i = 0; i < kEvents; ++i)
        XTestFakeMotionEvent(display, screen, path[i % 4][0], path[i % 4][1], CurrentTime);
    XSync(display, False);
    const double taken = NowMs();
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);

    // The probe may still be working through the queue: ask until the count
    // stops growing.
    long segments = -1;
    double lastMs = 0;
    for (int tries = 0; tries < 100; ++tries) {
        SleepMs(100);
        long count = 0;
        double at = 0;
        if (std::sscanf(Ask(probe, "count\n").c_str(), "%ld %lf", &count, &at) != 2)
            Fail("the probe gave no count");
        if (count == segments)
            break;
        segments = count, lastMs = at;
    }
    std::printf("{\"events\": %d, \"segments\": %ld, \"burst_ms\": %.3f, \"lag_ms\": %.3f}\n",
                kEvents, segments, taken - first, lastMs - taken);
    Stop(probe);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        Fail("usage: xlaunch start PROGRAM [ARG...] | xlaunch burst PROBE");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        Fail("the server has no XTest");
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    signal(SIGPIPE, SIG_IGN);

    const std::string mode = argv[1];
    const int status = mode == "start"   ? Start(display, argv + 2)
                       : mode == "burst" ? Burst(display, argv + 2)
                                         : (Fail("unknown mode " + mode), 2);
    XCloseDisplay(display);
    return status;
}
