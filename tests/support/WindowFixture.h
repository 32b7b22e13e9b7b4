// SPDX-License-Identifier: MIT
#pragma once

#include "forms/Forms.h"
#include "pixels/PixelCanvas.h"
#include "platform/CanvasImage.h"
#include "platform/TApplication.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// A name or text of the tool table (UTF-8), as Qt holds it.
inline QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The windows as the program starts them, for one Qt test, and the gestures
// a user makes on them. Mouse events enter through the window, as the
// window system's do, so the press's implicit grab decides who gets the
// moves and the release. Points are in client-area pixels.
class WindowFixture {
  public:
    // Start-up and show the main window; false (with a test failure) when it
    // does not come up.
    [[nodiscard]] bool open() {
        forms_ = CreateForms(TApplication::Current());
        forms_->frmMain->show();
        return QTest::qWaitForWindowExposed(forms_->frmMain.get());
    }
    void close() { forms_.reset(); }

    TfrmMain& form() const { return *forms_->frmMain; }
    TAboutBox& about() const { return *forms_->aboutBox; }
    DrawingState& state() const { return forms_->State; }
    PixelCanvas& canvas() const { return form().Pixels(); }
    template <class T = QWidget> T* find(const char* name) const {
        return form().findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* client() const { return find("ClientArea"); }
    QAction* action(const char* name) const { return find<QAction>(name); }
    // A menu command, run to its end (dialogs included) before returning:
    // commands that open a dialog are queued to the event loop.
    void choose(const char* name) const {
        action(name)->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    // The canvas's pixels, and what the client area shows of them.
    QImage picture() const { return CanvasImage(canvas()).copy(); }
    QImage shown() const {
        return client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Where strokes land: the client area right of the tool strip, as the
    // window has it from its layout.
    QRect drawingArea() const {
        const int strip = find("Panel1")->width();
        return QRect(strip, 0, canvas().Width() - strip, canvas().Height());
    }
    // A canvas like a fresh window's, for what the rules draw on their own.
    PixelCanvas freshCanvas() const {
        const QRect area = drawingArea();
        return PixelCanvas(canvas().Width(), canvas().Height(),
                           {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    }
    // A fresh window's picture.
    QImage blank() const { return CanvasImage(freshCanvas()).copy(); }

    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) const {
        QTest::mousePress(window(), b, {}, at(p));
    }
    void move(QPoint p) const { QTest::mouseMove(window(), at(p)); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) const {
        QTest::mouseRelease(window(), b, {}, at(p));
    }
    void drag(const std::vector<QPoint>& path, Qt::MouseButton b = Qt::LeftButton) const {
        press(path.front(), b);
        for (std::size_t i = 1; i < path.size(); ++i)
            move(path[i]);
        release(path.back(), b);
    }
    // A click in the middle of a tool button.
    void click(const char* toolButton) const {
        const QWidget* b = find<QPushButton>(toolButton);
        const QPoint centre = b->mapTo(client(), b->rect().center());
        press(centre);
        release(centre);
    }

    // Runs `action` once `window` shows, from inside its event loop: for a
    // modal window, while it is open.
    static void whenShown(QWidget* window, std::function<void()> action) {
        class OnShow : public QObject {
          public:
            OnShow(QWidget* watched, std::function<void()> run)
                : QObject(watched), run_(std::move(run)) {
                watched->installEventFilter(this);
            }
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Show) {
                    QMetaObject::invokeMethod(watched, run_, Qt::QueuedConnection);
                    watched->removeEventFilter(this); // once: it may not be deleted for a while
                    deleteLater();
                }
                return false;
            }

          private:
            std::function<void()> run_;
        };
        new OnShow(window, std::move(action));
    }

  private:
    QWindow* window() const { return form().windowHandle(); }
    QPoint at(QPoint p) const { return client()->mapTo(&form(), p); }

    std::unique_ptr<Forms> forms_;
};
