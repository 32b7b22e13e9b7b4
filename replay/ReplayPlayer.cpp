// SPDX-License-Identifier: MIT
#include "ReplayPlayer.h"

#include "forms/Unit1.h"
#include "platform/TSaveDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include <string_view>

// The window system's entry for mouse input; QtTest drives windows through
// the same function.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace {

Qt::MouseButton QtButton(TMouseButton button) {
    switch (button) {
    case TMouseButton::mbLeft: return Qt::LeftButton;
    case TMouseButton::mbRight: return Qt::RightButton;
    case TMouseButton::mbMiddle: return Qt::MiddleButton;
    }
    return Qt::NoButton;
}

// Nobody is there to answer a dialog that a script's clicks open from the
// menu (About, or Save reached with the mouse): the save dialog cancels, and
// any other dialog closes as soon as it shows, so a replay never waits.
std::optional<TSaveDialog::Answer> Cancel(const TSaveDialog&) { return std::nullopt; }

class DialogCloser : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched))
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

// Events are 20 ms apart by their own clock, not the wall's, so a replay
// never depends on how fast the machine runs it.
constexpr int kEventSpacingMs = 20;

// The main window's child named `name`; the program's window has every one
// a script can reach, so a missing one is a broken build, said at once.
template <class T> T* Part(TfrmMain& form, std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    T* part = form.findChild<T*>(text);
    if (!part)
        qFatal("plumero-replay: the main window has no %s", qPrintable(text));
    return part;
}

std::vector<QWidget*> ToolButtons(TfrmMain& form) {
    std::vector<QWidget*> buttons;
    for (const Tool& tool : kTools)
        buttons.push_back(Part<QPushButton>(form, tool.button));
    return buttons;
}

} // namespace

ReplayPlayer::ReplayPlayer(TfrmMain& form)
    : form_(form), client_(Part<QWidget>(form, "ClientArea")), new_(Part<QAction>(form, "Nytt1")),
      save_(Part<QAction>(form, "Spara1")), tools_(ToolButtons(form)), window_(form.windowHandle()),
      dialogCloser_(new DialogCloser) {
    TSaveDialog::SetAnswerer(Cancel);
    qApp->installEventFilter(dialogCloser_);
}

ReplayPlayer::~ReplayPlayer() {
    TSaveDialog::SetAnswerer({});
    delete dialogCloser_;
}

void ReplayPlayer::Mouse(QEvent::Type type, const QPointF& client, Qt::MouseButton button) {
    timestamp_ += kEventSpacingMs;
    if (type == QEvent::MouseButtonPress && !held_)
        holder_ = nullptr;
    held_.setFlag(button, type == QEvent::MouseButtonPress);

    // Window coordinates, in floating point: exact for every 32-bit value.
    const QPointF at = client_->mapTo(&form_, client);
    const QPointF global = at + QPointF(window_->geometry().topLeft());
    constexpr qreal kCarried = 1 << 30;
    if (qAbs(at.x()) < kCarried && qAbs(at.y()) < kCarried) {
        if (!holder_ && type == QEvent::MouseButtonPress)
            holder_ = form_.childAt(at.toPoint());
        qt_handleMouseEvent(window_, at, global, held_, button, type, Qt::NoModifier, timestamp_);
    } else if (holder_ == client_) {
        // Qt's widget path rounds positions to int, which wraps this far out;
        // no screen reaches here, but a captured stroke can. Hand the event
        // to the client area, which holds the mouse, as that path would.
        QMouseEvent event(type, client, client, global, button, held_, Qt::NoModifier);
        event.setTimestamp(ulong(timestamp_));
        QCoreApplication::sendEvent(client_, &event);
    }
    if (!held_)
        holder_ = nullptr;
}

void ReplayPlayer::Choose(QAction* command) {
    command->trigger();
    // Commands that open a dialog run from the event loop: run them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void ReplayPlayer::Play(const ReplayCommand& command, const ReplayScript& script) {
    using Kind = ReplayCommand::Kind;
    const QPointF at(command.x, command.y);
    switch (command.kind) {
    case Kind::Down: Mouse(QEvent::MouseButtonPress, at, QtButton(command.Button())); break;
    case Kind::Up: Mouse(QEvent::MouseButtonRelease, at, QtButton(command.Button())); break;
    case Kind::Move: Mouse(QEvent::MouseMove, at, Qt::NoButton); break;
    case Kind::Click: {
        const QWidget* button = tools_.at(command.argument);
        const QPointF centre = button->mapTo(client_, QPointF(button->rect().center()));
        Mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton);
        break;
    }
    case Kind::New: Choose(new_); break;
    case Kind::Save: {
        // The path's bytes as they stand: a name need not be UTF-8.
        const TSaveDialog::Answer path(QByteArray::fromStdString(script.Path(command)));
        TSaveDialog::SetAnswerer([&](const TSaveDialog&) { return path; });
        Choose(save_);
        TSaveDialog::SetAnswerer(Cancel);
        break;
    }
    }
    // Repaints and other posted work happen between commands, as between
    // events in the program, so nothing piles up over a long script.
    QCoreApplication::processEvents();
}
