// SPDX-License-Identifier: MIT
// plumero-replay [--trace] SCRIPT
//
// Plays a script of mouse gestures, tool clicks and menu commands into the
// real main window (offscreen unless QT_QPA_PLATFORM says otherwise), so a
// session can be repeated and compared run against run. With --trace every
// canvas operation is printed. The script is read as it comes and checked
// whole before anything runs; see ReplayScript.h for its commands (a `#`
// starts a comment anywhere but in a save path, which runs to the end of its
// line). Exit status: 0; 1 when the program showed an error (printed on
// standard error, a file name byte for byte); 2 for a bad command line, a
// script that cannot be read (a folder, a closed standard input) or a
// malformed one; 3 when the trace cannot be written (the run stops there).
#include "ReplayPlayer.h"
#include "ReplayScript.h"
#include "StandardStreams.h"
#include "drawing/RecordingCanvas.h"
#include "forms/Forms.h"
#include "platform/PixelCanvas.h"
#include "platform/TApplication.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace {

// Standard output for the trace, written with write(2): the first failure
// is kept with its reason, and the rest of the run is pointless.
class TraceBuffer : public std::streambuf {
  public:
    TraceBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
    // errno of the first failed write; 0 while all is well.
    int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        if (!Flush())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Flush() ? 0 : -1; }

  private:
    bool Flush() {
        for (const char* from = pbase(); from < pptr() && !error_;) {
            const ssize_t n = ::write(STDOUT_FILENO, from, std::size_t(pptr() - from));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error_ = n < 0 ? errno : EIO;
            else
                from += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return !error_;
    }

    char buffer_[1 << 16];
    int error_ = 0;
};

TraceBuffer traceBuffer;
std::ostream trace(&traceBuffer);

void WriteError(const std::string& text) {
    std::cerr.write(text.data(), std::streamsize(text.size()));
    std::cerr.flush();
}

// The error box, as text: what the program would show, on standard error,
// byte for byte (a file name in it need not be UTF-8).
class ReplayApplication : public TApplication {
  public:
    using TApplication::TApplication;
    bool ShowedErrors() const { return showedErrors_; }

    void HandleException(const std::exception& error) override {
        trace.flush(); // keep the trace and the errors in order
        WriteError(ErrorText(QByteArray(error.what())).toStdString() + '\n');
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
        << "usage: plumero-replay [--trace] SCRIPT   (SCRIPT a file, or - for standard input)\n"
           "One command a line: down X Y [left|right|middle], up X Y [...], move X Y,\n"
           "click BitBtn14..BitBtn26, new, save PATH. '#' starts a comment anywhere but\n"
           "in a save path: 'save' takes the rest of its line, '#' included.\n"
           "Exit status: 0; 1 the program showed an error; 2 a bad command line, or a\n"
           "script that cannot be read or is malformed; 3 the trace cannot be written.\n";
    return 2;
}

int CannotRead(const std::string& name, int error) {
    WriteError("plumero-replay: cannot read " + name + ": " + std::strerror(error) + '\n');
    return 2;
}

int CannotWriteTrace(const char* why) {
    WriteError(std::string("plumero-replay: cannot write the trace: ") + why + '\n');
    return 3;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<StandardStreams> streams = HoldStandardStreams();
    if (!streams)
        return 2;
    const bool stdinOpen = streams->inputOpen, stdoutOpen = streams->outputOpen;

    bool tracing = false;
    std::string scriptName;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace" && !tracing)
            tracing = true;
        else if (scriptName.empty() && (arg == "-" || !arg.starts_with("-")))
            scriptName = arg;
        else
            return Usage();
    }
    if (scriptName.empty())
        return Usage();

    // The script, read a piece at a time: memory follows its commands.
    int fd = STDIN_FILENO;
    const std::string shownName = scriptName == "-" ? "standard input" : scriptName;
    if (scriptName == "-" && !stdinOpen)
        return CannotRead(shownName, EBADF);
    if (scriptName != "-" && (fd = OpenScript(scriptName)) < 0)
        return CannotRead(shownName, errno);
    ReplayScriptReader reader;
    static char piece[1 << 16];
    for (ssize_t n; !reader.Failed();) {
        if ((n = ::read(fd, piece, sizeof piece)) < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return CannotRead(shownName, errno); // a folder: EISDIR
        if (n == 0)
            break;
        reader.Read({piece, std::size_t(n)});
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    const ReplayScript script = reader.Finish();
    if (!script.error.empty()) {
        WriteError(script.error + '\n');
        return 2;
    }
    if (tracing && !stdoutOpen)
        return CannotWriteTrace("standard output is closed");

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(KeepQtQuiet);
    ReplayApplication Application(argc, argv);
    const auto forms = CreateForms(Application);
    TfrmMain& frmMain = *forms->frmMain;
    frmMain.show();
    QCoreApplication::processEvents();

    RecordingCanvas tap(trace, &frmMain.Pixels());
    if (tracing)
        frmMain.RouteStrokesThrough(&tap);

    ReplayPlayer player(frmMain);
    for (const ReplayCommand& command : script.commands) {
        player.Play(command, script);
        if (traceBuffer.Error())
            break;
    }
    trace.flush();
    if (traceBuffer.Error())
        return CannotWriteTrace(std::strerror(traceBuffer.Error()));
    return Application.ShowedErrors() ? 1 : 0;
}
