// SPDX-License-Identifier: MIT
#include "WatchedWindow.h"

#include "../common/ChildProcess.h"
#include "../common/Clock.h"
#include "../common/Fail.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace {

// The program's windows come and go as we watch them (a hidden helper
// window is created and destroyed at once): a request about a window that
// is gone fails harmlessly, and the caller sees no damage or no picture.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Waits for the connection to have something to read, at most `ms`.
void WaitForInput(Display* display, double ms) {
    if (XPending(display))
        return;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, std::max(0, int(ms + 0.999)));
}

Picture FromImage(XImage* image, int width, int height) {
    Picture picture;
    if (!image)
        return picture;
    picture.width = width, picture.height = height;
    picture.pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const char* row = image->data + std::size_t(y) * image->bytes_per_line;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + std::size_t(x) * 4, 4);
            picture.pixels[std::size_t(y) * width + x] = pixel & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return picture;
}

} // namespace

WatchedWindow::WatchedWindow() {
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        Fail("cannot open the display");
    XSetErrorHandler(IgnoreErrors);
    int error = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display_, &damageEvent_, &error))
        Fail("the X server has no DAMAGE extension");
    int fixesEvent = 0;
    if (!XFixesQueryExtension(display_, &fixesEvent, &error) ||
        !XFixesQueryVersion(display_, &major, &minor) || major < 2)
        Fail("the X server has no XFIXES 2");
    XDamageQueryVersion(display_, &major, &minor);
    XWindowAttributes root{};
    XGetWindowAttributes(display_, DefaultRootWindow(display_), &root);
    if (root.depth != 24 && root.depth != 32)
        Fail("the screen must be 24 bits deep");
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
}

WatchedWindow::~WatchedWindow() { XCloseDisplay(display_); }

void WatchedWindow::Track(Window window) {
    // Damage is asked for as soon as a top-level exists: by the time it is
    // mapped and first drawn, its changes are already reported.
    if (!damages_.count(window))
        damages_[window] = XDamageCreate(display_, window, XDamageReportNonEmpty);
}

void WatchedWindow::Handle(XEvent& event) {
    if (event.type == CreateNotify && !event.xcreatewindow.override_redirect &&
        event.xcreatewindow.parent == DefaultRootWindow(display_)) {
        Track(event.xcreatewindow.window);
    } else if (event.type == MapNotify && !window_ && !event.xmap.override_redirect) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, event.xmap.window, &attributes) &&
            attributes.width >= 100 && attributes.height >= 100) {
            Track(event.xmap.window);
            window_ = event.xmap.window;
            width_ = attributes.width, height_ = attributes.height;
            XSelectInput(display_, window_, StructureNotifyMask);
            // Whatever it drew before we knew it was the one: look at once.
            damaged_ = true, damagedAt_ = NowMs();
        }
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
        width_ = event.xconfigure.width, height_ = event.xconfigure.height;
    } else if (event.type == damageEvent_ + XDamageNotify) {
        const auto& notify = reinterpret_cast<XDamageNotifyEvent&>(event);
        if (notify.drawable == window_ && !damaged_)
            damaged_ = true, damagedAt_ = NowMs();
    }
}

double WatchedWindow::WaitForMap(ChildProcess& program, double limitMs) {
    const double deadline = NowMs() + limitMs;
    while (!window_) {
        while (XPending(display_) && !window_) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event);
        }
        if (window_)
            break;
        if (program.HasEnded())
            Fail("the program ended before its window was mapped");
        if (NowMs() > deadline)
            Fail("no window was mapped");
        WaitForInput(display_, 20);
    }
    return NowMs();
}

void WatchedWindow::Origin(int& x, int& y) const {
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
}

bool WatchedWindow::NextDamage(double timeoutMs, double& at, std::vector<Rect>& damaged) {
    const double deadline = NowMs() + timeoutMs;
    for (;;) {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event);
        }
        if (damaged_)
            break;
        const double left = deadline - NowMs();
        if (left <= 0)
            return false;
        WaitForInput(display_, left);
    }
    at = damagedAt_;
    damaged_ = false;
    // What changed since the last look, cleared in the same request: a
    // change after it raises a new notification.
    const XserverRegion parts = XFixesCreateRegion(display_, nullptr, 0);
    XDamageSubtract(display_, damages_[window_], None, parts);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(display_, parts, &count);
    damaged.clear();
    for (int i = 0; i < count; ++i)
        damaged.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects)
        XFree(rects);
    XFixesDestroyRegion(display_, parts);
    return true;
}

double WatchedWindow::WaitQuiet(double quietMs, double limitMs) {
    const double deadline = NowMs() + limitMs;
    double last = NowMs(), at = 0;
    std::vector<Rect> damaged;
    while (NowMs() < deadline && NextDamage(quietMs, at, damaged))
        last = at;
    return last;
}

Picture WatchedWindow::Read() const { return Read({0, 0, width_, height_}); }

Picture WatchedWindow::Read(const Rect& rect) const {
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.width, width_);
    const int y1 = std::min(rect.y + rect.height, height_);
    if (x1 <= x0 || y1 <= y0)
        return {};
    XImage* image = XGetImage(display_, window_, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0),
                              AllPlanes, ZPixmap);
    if (image && image->bits_per_pixel != 32)
        Fail("the screen's pixels are not 32 bits wide");
    return FromImage(image, x1 - x0, y1 - y0);
}

std::uint32_t WatchedWindow::Pixel(int x, int y) const {
    const Picture one = Read({x, y, 1, 1});
    return one.pixels.empty() ? 0xFFFFFFFF : one.pixels[0];
}

void WatchedWindow::Focus() {
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}
