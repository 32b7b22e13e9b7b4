// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

// The application object: its title, and the top-level handler that turns an
// error escaping a handler into the error box while the event loop goes on.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);

    void SetTitle(const QString& title) { title_ = title; }
    const QString& Title() const { return title_; }

    // Shows the error's message in the error box (see ShowException). A tool
    // that reports errors another way overrides this.
    virtual void HandleException(const std::exception& error);

    // The text the error box shows: a full stop is added when the message's
    // last character sorts after '.'.
    static QString ErrorText(const QString& message);
    // The same on the message's bytes, whose last byte decides; a file name
    // in the message keeps the system's bytes.
    static QByteArray ErrorText(const QByteArray& message);

    // Runs `handler` and lets the top-level handler deal with what it throws.
    // Errors must not unwind through Qt's own frames, which are built
    // without exception support, so every binding goes through here.
    template <class F> static void Guard(F&& handler) {
        try {
            std::forward<F>(handler)();
        } catch (const std::exception& error) {
            Current().HandleException(error);
        }
    }

    static TApplication& Current();

  protected:
    // The error box: the title, an error icon, the text and an OK button.
    virtual void ShowException(const QString& text);

  private:
    // Not the display name: Qt would append that to every window's caption.
    QString title_;
};

// Binds a signal to a handler of `receiver` through the top-level handler.
// The handler takes the signal's leading arguments it needs, as with connect.
// A queued binding runs the handler from the event loop, after the signal's
// sender has returned: for handlers that open a dialog, so that whoever
// chose the command (a screen reader, say) is not kept waiting until the
// dialog closes.
template <class Sender, class Signal, class Receiver, class... Args>
QMetaObject::Connection Bind(Sender* sender, Signal signal, Receiver* receiver,
                             void (Receiver::*handler)(Args...),
                             Qt::ConnectionType type = Qt::AutoConnection) {
    return QObject::connect(
        sender, signal, receiver,
        [receiver, handler](Args... args) {
            TApplication::Guard([&] { (receiver->*handler)(args...); });
        },
        type);
}
