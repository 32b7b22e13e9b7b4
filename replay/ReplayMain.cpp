// SPDX-License-Identifier: MIT
// plumero-replay [--trace] SCRIPT
//
// Plays a script of mouse gestures, tool clicks and menu commands into the
// real main window (offscreen unless QT_QPA_PLATFORM says otherwise), so a
// session can be repeated and compared run against run. With --trace every
// canvas operation is printed. The script is read as it comes and checked
// whole before anything runs; see ReplayScript.h for its commands (a `#`
// starts a comment anywhere but in a save path, which runs to the end of its
// line). The command line is read before anything else, so --help and
// --version need no display. Every exit but a whole run says why on standard
// error; the statuses are listed in kHelp.
#include "ReplayPlayer.h"
#include "StandardStreams.h"
#include "drawing/RecordingCanvas.h"
#include "forms/Forms.h"
#include "pixels/PixelCanvas.h"
#include "platform/TApplication.h"
#include "replay/script/ReplayScript.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <unistd.h>

#ifndef PLUMERO_VERSION
#error "PLUMERO_VERSION names the release (the project's version in CMakeLists.txt)"
#endif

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

constexpr std::string_view kUsage = "Usage: plumero-replay [--trace] SCRIPT\n";

constexpr std::string_view kHelp =
    "Plays a script of mouse gestures, tool button clicks and menu commands into\n"
    "the pLuMeRo main window, off screen. SCRIPT is a file, or - for standard input.\n"
    "\n"
    "Options:\n"
    "  --trace    print every drawing operation on standard output\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Script commands, one a line; '#' starts a comment anywhere but in a save\n"
    "path, which takes the rest of its line, '#' included:\n"
    "  down X Y [left|right|middle]  press a mouse button at (X, Y)\n"
    "  up X Y [left|right|middle]    release it there\n"
    "  move X Y                      move the mouse to (X, Y)\n"
    "  click BitBtn14..BitBtn26      click a tool button\n"
    "  new                           Arkiv, Nytt: wipe the picture\n"
    "  save PATH                     Arkiv, Spara, answered with PATH\n"
    "\n"
    "Exit status:\n"
    "  0  the whole script was played\n"
    "  1  the program showed an error (on standard error); the script went on\n"
    "  2  nothing was played: a bad command line, a script that cannot be read\n"
    "     or is malformed, or no window to play into\n"
    "  3  standard output could not be written (the trace, the help, the\n"
    "     version); the run stopped there\n";

constexpr std::string_view kVersion =
    "pLuMeRo " PLUMERO_VERSION "\n"
    "Free software under the MIT licence; there is NO WARRANTY.\n";

int CannotWrite(std::string_view what, const std::string& why) {
    WriteError("plumero-replay: cannot write the " + std::string(what) + ": " + why + '\n');
    return 3;
}

// --help and --version: their text on standard output, whole, or status 3.
int Print(std::string_view what, std::string_view text, bool stdoutOpen) {
    if (!stdoutOpen)
        return CannotWrite(what, "standard output is closed");
    traceBuffer.sputn(text.data(), std::streamsize(text.size()));
    traceBuffer.pubsync();
    if (traceBuffer.Error())
        return CannotWrite(what, std::strerror(traceBuffer.Error()));
    return 0;
}

int BadCommandLine(const std::string& why) {
    WriteError("plumero-replay: " + why + '\n' + std::string(kUsage) +
               "Try 'plumero-replay --help' for more.\n");
    return 2;
}

int CannotRead(const std::string& name, int error) {
    WriteError("plumero-replay: cannot read " + name + ": " + std::strerror(error) + '\n');
    return 2;
}

// Standard error carries the program's errors and nothing else: Qt's own
// notes about the offscreen platform would only blur it. Those of start-up
// are kept, though: a fatal message then means the window system cannot be
// had, and they say why (no display, say). Leave with the status of a run
// that played nothing, not with a core dump.
std::string startUpNotes;
bool startingUp = true;

void KeepQtQuiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const std::string line = "plumero-replay: " + message.toStdString() + '\n';
    if (type != QtCriticalMsg && type != QtFatalMsg) {
        if (startingUp)
            startUpNotes += line;
        return;
    }
    WriteError(startUpNotes + line);
    startUpNotes.clear();
    if (type == QtFatalMsg) {
        WriteError("plumero-replay: no window to play into: Qt's platform '" +
                   qEnvironmentVariable("QT_QPA_PLATFORM").toStdString() + "' cannot start\n");
        std::_Exit(2);
    }
}

struct CommandLine {
    bool tracing = false;
    std::string scriptName;
};

} // namespace

int main(int argc, char** argv) {
    const std::optional<StandardStreams> streams = HoldStandardStreams();
    if (!streams) {
        WriteError(std::string("plumero-replay: cannot hold a closed standard stream with the "
                               "null device: ") +
                   std::strerror(errno) + '\n');
        return 2;
    }
    const bool stdinOpen = streams->inputOpen, stdoutOpen = streams->outputOpen;

    CommandLine options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help")
            return Print("help", std::string(kUsage) + std::string(kHelp), stdoutOpen);
        if (arg == "--version")
            return Print("version", kVersion, stdoutOpen);
        if (arg == "--trace")
            options.tracing = true;
        else if (arg != "-" && arg.starts_with("-"))
            return BadCommandLine("unknown option '" + arg + "'");
        else if (!options.scriptName.empty())
            return BadCommandLine("one script only: '" + options.scriptName + "', then '" + arg +
                                  "'");
        else
            options.scriptName = arg;
    }
    if (options.scriptName.empty())
        return BadCommandLine("no script named (a file, or - for standard input)");
    const std::string& scriptName = options.scriptName;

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
    if (options.tracing && !stdoutOpen)
        return CannotWrite("trace", "standard output is closed");

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(KeepQtQuiet);
    ReplayApplication Application(argc, argv);
    startingUp = false;
    startUpNotes.clear();
    const auto forms = CreateForms(Application);
    TfrmMain& frmMain = *forms->frmMain;
    frmMain.show();
    QCoreApplication::processEvents();

    RecordingCanvas tap(trace, &frmMain.Pixels());
    if (options.tracing)
        frmMain.RouteStrokesThrough(&tap);

    ReplayPlayer player(frmMain);
    for (const ReplayCommand& command : script.commands) {
        player.Play(command, script);
        if (traceBuffer.Error())
            break;
    }
    trace.flush();
    if (traceBuffer.Error())
        return CannotWrite("trace", std::strerror(traceBuffer.Error()));
    return Application.ShowedErrors() ? 1 : 0;
}
