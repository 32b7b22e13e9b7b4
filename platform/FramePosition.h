// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QPoint>

#include <optional>

class QWidget;

// A top-level window's outer frame, as the window system has it, and moving
// the window by that frame: the two things FramePlacer needs of the system.
// On X11 the frame is the window manager's, known once it has taken the
// window in (FramePositionPosix.cpp); on Windows it is the system's own,
// known as soon as the window exists (FramePositionWindows.cpp).

// The frame around the window's client area, when known: nothing before the
// window exists, or while the window system's report is not to be trusted.
std::optional<QMargins> KnownFrame(const QWidget* form);

// Puts the frame's top-left corner at `outerTopLeft` on the screen.
void MoveFrame(QWidget* form, QPoint outerTopLeft);
