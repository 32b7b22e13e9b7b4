// SPDX-License-Identifier: MIT
#pragma once

// The program's top-level window as the X server holds it: which window it
// is, when its contents change (XDamage) and what they are (XGetImage), all
// seen from outside the program on a connection of our own.
#include "../common/Picture.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <map>
#include <vector>

class ChildProcess;

class WatchedWindow {
  public:
    // Opens its own connection and starts watching for new top-levels; call
    // before the program starts, so its window cannot be missed.
    WatchedWindow();
    ~WatchedWindow();
    WatchedWindow(const WatchedWindow&) = delete;
    WatchedWindow& operator=(const WatchedWindow&) = delete;

    Display* Connection() const { return display_; }

    // Waits for the first top-level (not override-redirect, at least
    // 100 x 100) to be mapped; returns the time of its MapNotify.
    double WaitForMap(ChildProcess& program, double limitMs);
    Window Id() const { return window_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Where the window's (0, 0) is on the screen.
    void Origin(int& x, int& y) const;

    // Blocks until the window's contents change, for at most `timeoutMs`.
    // Returns false on time-out; otherwise the time the news arrived and the
    // damaged rectangles since the last call (the damage is cleared).
    bool NextDamage(double timeoutMs, double& at, std::vector<Rect>& damaged);

    // Waits until the window has had no damage for `quietMs`; returns the
    // time of the last damage seen (or of the call, if none).
    double WaitQuiet(double quietMs, double limitMs);

    // The window's contents now, or a part of them (window coordinates).
    Picture Read() const;
    Picture Read(const Rect& rect) const;
    // One pixel, for a quick look.
    std::uint32_t Pixel(int x, int y) const;

    // Gives the window the keyboard focus, as a window manager would when
    // clicked, so that keys reach it.
    void Focus();

  private:
    void Handle(XEvent& event);
    void Track(Window window);

    Display* display_ = nullptr;
    int damageEvent_ = 0;
    std::map<Window, Damage> damages_; // every top-level created since we started
    Window window_ = 0;
    int width_ = 0, height_ = 0;
    // Damage news not yet returned by NextDamage.
    bool damaged_ = false;
    double damagedAt_ = 0;
};
