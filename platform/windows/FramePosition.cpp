// SPDX-License-Identifier: MIT
#include "platform/FramePosition.h"

#include <QWidget>

#include <windows.h>

// The system's own rectangles: the window's (frame included) and its
// client area's. Qt's frame margins come from its own estimate of the
// frame, which need not be the system's (themes, Wine's frames).

std::optional<QMargins> KnownFrame(const QWidget* form) {
    const auto window = reinterpret_cast<HWND>(form->internalWinId());
    RECT outer{}, client{};
    POINT origin{0, 0};
    if (!window || !::GetWindowRect(window, &outer) || !::GetClientRect(window, &client) ||
        !::ClientToScreen(window, &origin))
        return std::nullopt;
    return QMargins(int(origin.x - outer.left), int(origin.y - outer.top),
                    int(outer.right - origin.x - client.right),
                    int(outer.bottom - origin.y - client.bottom));
}

void MoveFrame(QWidget* form, QPoint outerTopLeft) {
    // The system places a window by its outer rectangle.
    const auto window = reinterpret_cast<HWND>(form->internalWinId());
    if (!window) {
        form->move(outerTopLeft);
        return;
    }
    ::SetWindowPos(window, nullptr, outerTopLeft.x(), outerTopLeft.y(), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
