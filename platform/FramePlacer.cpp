// SPDX-License-Identifier: MIT
#include "FramePlacer.h"

#include "FramePosition.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

bool WindowsPlaceThemselves() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The frame around the window: its own when known, else that of another
// visible top-level window of ours, framed by the same window manager.
QMargins FrameOf(const QWidget* form) {
    if (const auto own = KnownFrame(form))
        return *own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != form && other->isVisible())
            if (const auto margins = KnownFrame(other))
                return *margins;
    return {};
}

} // namespace

FramePlacer::FramePlacer(QWidget* form, std::optional<QPoint> at) : QObject(form), at_(at) {
    form->installEventFilter(this);
}

void FramePlacer::PlaceAt(QWidget* form, QPoint outerTopLeft) {
    if (WindowsPlaceThemselves())
        new FramePlacer(form, outerTopLeft);
}

void FramePlacer::CentreEachShow(QWidget* form) {
    if (WindowsPlaceThemselves())
        new FramePlacer(form, std::nullopt);
}

QPoint FramePlacer::Target(QWidget* form) const {
    if (at_)
        return *at_;
    const QScreen* screen = form->screen();
    if (!screen)
        return form->windowHandle()->framePosition();
    QRect frame = QRect(QPoint(), form->size()).marginsAdded(FrameOf(form));
    frame.moveCenter(screen->geometry().center());
    return frame.topLeft();
}

void FramePlacer::Place(QWidget* form) { MoveFrame(form, Target(form)); }

bool FramePlacer::eventFilter(QObject* watched, QEvent* event) {
    auto* form = static_cast<QWidget*>(parent());
    if (watched == form) {
        // The native window exists once the widget is shown; its own
        // showing comes after the widget has set its geometry and just
        // before it is mapped, the one moment a frame position holds.
        if (event->type() == QEvent::Show && form->windowHandle())
            form->windowHandle()->installEventFilter(this);
        else if (event->type() == QEvent::Move && checking_ && KnownFrame(form)) {
            // The frame is known: a window centred on an estimate is put
            // right if need be.
            checking_ = false;
            if (form->windowHandle()->framePosition() != Target(form))
                Place(form);
        }
        return false;
    }
    if (event->type() == QEvent::Show) {
        // Wanted again only at the next showing: no filter stays in the
        // way of the window's every event (each mouse move).
        watched->removeEventFilter(this);
        if (at_ && placed_)
            return false;
        placed_ = true;
        checking_ = !at_ && !KnownFrame(form);
        Place(form);
        if (at_) // placed once and for all
            form->removeEventFilter(this);
    }
    return false;
}
