// SPDX-License-Identifier: MIT
#include "WhileBusy.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Eats the user's input while installed on the application: it is refused,
// not kept for later (the loop's ExcludeUserInputEvents would deliver it
// once the save returns, a click long after it was made).
class RefuseInput : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride: return true;
        case QEvent::Close:
            // Quitting waits for the save: the window stays.
            event->ignore();
            return true;
        default: return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

void WhileBusy(const std::function<void()>& work) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (!app || QThread::currentThread() != app->thread() ||
        std::none_of(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); })) {
        work();
        return;
    }
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    RefuseInput refuse;
    app->installEventFilter(&refuse);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    loop.exec();
    worker->wait();
    QGuiApplication::restoreOverrideCursor();
    app->removeEventFilter(&refuse);
    if (failure)
        std::rethrow_exception(failure);
}
