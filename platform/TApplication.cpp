// SPDX-License-Identifier: MIT
#include "TApplication.h"

#include <QMessageBox>

#include <csignal>

namespace {

// Qt's own event dispatcher instead of GLib's: every motion event of a
// stroke wakes the dispatcher, and GLib's costs a tenth to a fifth of the
// instructions of a move and four in ten of its system calls, for sources
// the program never adds (it runs no GTK dialog and no GLib main loop; the
// accessibility bridge and input methods talk D-Bus through Qt). Qt only
// asks whether QT_NO_GLIB is set, and chooses the dispatcher when the
// application object is made, so it is set here, just before.
int& WithQtDispatcher(int& argc) {
    qputenv("QT_NO_GLIB", "1");
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(WithQtDispatcher(argc), argv) {
    setApplicationName(QStringLiteral("plumero")); // the X11 window class the desktop entry names
    // On Wayland the window's app id: the desktop entry's name, so desktops
    // match the window to its entry, icon and name.
    setDesktopFileName(QStringLiteral("io.github.plumero.Plumero"));
    // Every motion event the window system delivers becomes a segment:
    // merged moves would cut the curves of a fast stroke. This attribute
    // only takes effect once the application object exists.
    setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
#ifdef SIGXFSZ
    // A file-size limit must fail the write (and be reported), not kill the
    // program with the picture in it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

TApplication& TApplication::Current() { return *static_cast<TApplication*>(instance()); }

QString TApplication::ErrorText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QByteArray TApplication::ErrorText(const QByteArray& message) {
    if (!message.isEmpty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

void TApplication::HandleException(const std::exception& error) {
    // A file name that is not UTF-8 shows with U+FFFD where its bytes fail.
    ShowException(ErrorText(QString::fromUtf8(error.what())));
}

void TApplication::ShowException(const QString& text) {
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, activeWindow());
    box.exec();
}
