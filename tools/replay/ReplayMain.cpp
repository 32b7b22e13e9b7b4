// plumero-replay [--trace] SCRIPT
//
// Plays a script of mouse gestures, tool clicks and menu commands into the
// real main window (offscreen unless QT_QPA_PLATFORM says otherwise), so a
// session can be repeated and compared run against run. With --trace every
// canvas operation is printed. Exit status: 0, 1 when the program showed an
// error (printed on standard error), 2 for a bad command line or script.
#include "ReplayPlayer.h"
#include "ReplayScript.h"
#include "drawing/RecordingCanvas.h"
#include "forms/Forms.h"
#include "platform/PixelCanvas.h"
#include "platform/TApplication.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The error box, as text: what the program would show, on standard error.
class ReplayApplication : public TApplication {
  public:
    using TApplication::TApplication;
    bool ShowedErrors() const { return showedErrors_; }

  protected:
    void ShowException(const QString& text) override {
        std::cout.flush(); // keep the trace and the errors in order
        std::cerr << text.toStdString() << '\n';
        showedErrors_ = true;
    }

  private:
    bool showedErrors_ = false;
};

// Standard error carries the program's errors and nothing else: Qt's own
// notes about the offscreen platform would only blur it.
void KeepQtQuiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << '\n';
    if (type == QtFatalMsg)
        std::abort();
}

int Usage() {
    std::cerr
        << "usage: plumero-replay [--trace] SCRIPT   (SCRIPT a file, or - for standard input)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool trace = false;
    std::string scriptName;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace" && !trace)
            trace = true;
        else if (scriptName.empty() && (arg == "-" || !arg.starts_with("-")))
            scriptName = arg;
        else
            return Usage();
    }
    if (scriptName.empty())
        return Usage();

    std::ostringstream text;
    if (scriptName == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream file(scriptName, std::ios::binary);
        if (!file) {
            std::cerr << "plumero-replay: cannot read " << scriptName << '\n';
            return 2;
        }
        text << file.rdbuf();
    }
    const ReplayScript script = ReadReplayScript(text.str());
    if (!script.error.empty()) {
        std::cerr << script.error << '\n';
        return 2;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(KeepQtQuiet);
    ReplayApplication Application(argc, argv);
    const auto forms = CreateForms(Application);
    TfrmMain& frmMain = *forms->frmMain;
    frmMain.show();
    QCoreApplication::processEvents();

    std::ios::sync_with_stdio(false);
    RecordingCanvas tap(std::cout, &frmMain.Pixels());
    if (trace)
        frmMain.RouteStrokesThrough(&tap);

    ReplayPlayer player(frmMain);
    for (const ReplayCommand& command : script.commands)
        player.Play(command);
    std::cout.flush();
    return Application.ShowedErrors() ? 1 : 0;
}
