// SPDX-License-Identifier: MIT
#include "platform/FramePosition.h"

#include <QWidget>
#include <QWindow>

std::optional<QMargins> KnownFrame(const QWidget* form) {
    // While the window manager is still taking the window in, the report
    // can be nothing, or nonsense (a border of minus the window's own size).
    const QMargins m = form->windowHandle() ? form->windowHandle()->frameMargins() : QMargins();
    if (m.isNull() || m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
        return std::nullopt;
    return m;
}

void MoveFrame(QWidget* form, QPoint outerTopLeft) {
    // The widget learns its place first; then the native window is told the
    // same point is its frame's, which, before the window is mapped, has
    // the window manager put the frame's corner there (north-west gravity).
    form->move(outerTopLeft);
    form->windowHandle()->setFramePosition(outerTopLeft);
}
