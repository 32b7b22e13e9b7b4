// SPDX-License-Identifier: MIT
#include "PointerDriver.h"

#include "../common/Fail.h"

#include <X11/extensions/XTest.h>

#include <string>

PointerDriver::PointerDriver(int originX, int originY) : originX_(originX), originY_(originY) {
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        Fail("cannot open the display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
        Fail("the X server has no XTest");
    screen_ = DefaultScreen(display_);
}

PointerDriver::~PointerDriver() { XCloseDisplay(display_); }

void PointerDriver::Move(Point p) {
    XTestFakeMotionEvent(display_, screen_, originX_ + p.x, originY_ + p.y, CurrentTime);
}

void PointerDriver::Flush() { XFlush(display_); }

void PointerDriver::Sync() { XSync(display_, False); }

void PointerDriver::Button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
}

void PointerDriver::Key(const char* keysym) {
    const KeySym sym = XStringToKeysym(keysym);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (!code)
        Fail(std::string("no key for ") + keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}
