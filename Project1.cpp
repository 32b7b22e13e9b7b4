// SPDX-License-Identifier: MIT
// The program's entry: the application object, the main window, the hidden
// About box, then the event loop until the main window closes.
#include "forms/Forms.h"
#include "platform/Display.h"
#include "platform/TApplication.h"

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler qtHandler = nullptr;

// While the application object connects to the display, a fatal message
// means there is none to be had: leave with a clear word, not a core dump.
void FatalAtStartUp(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        qtHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "plumero: %s\nplumero: no display: cannot open the window\n",
                 qPrintable(message));
    std::_Exit(EXIT_FAILURE);
}

} // namespace

int main(int argc, char** argv) {
    // Without a display Qt aborts with a core dump; say so plainly instead.
    if (!HasDisplay()) {
        std::fputs("plumero: no display: set DISPLAY (or WAYLAND_DISPLAY) to run the program\n",
                   stderr);
        return EXIT_FAILURE;
    }
    qtHandler = qInstallMessageHandler(FatalAtStartUp);
    TApplication Application(argc, argv);
    qInstallMessageHandler(qtHandler);

    const auto forms = CreateForms(Application);
    forms->frmMain->show();
    return Application.exec();
}
