// SPDX-License-Identifier: MIT
#pragma once

// The user's hand: pointer, button and keys through XTest, on a connection
// of its own, so that sending never waits behind reading the screen.
#include "../common/ZigzagPath.h"

#include <X11/Xlib.h>

class PointerDriver {
  public:
    // `originX`, `originY`: where the window's (0, 0) is on the screen;
    // points are given in window coordinates.
    PointerDriver(int originX, int originY);
    ~PointerDriver();
    PointerDriver(const PointerDriver&) = delete;
    PointerDriver& operator=(const PointerDriver&) = delete;

    // Queues a move; Flush() sends what is queued, Sync() also waits until
    // the server has taken it.
    void Move(Point p);
    void Flush();
    void Sync();

    void Button(bool down);
    void Key(const char* keysym);

  private:
    Display* display_ = nullptr;
    int screen_ = 0, originX_ = 0, originY_ = 0;
};
