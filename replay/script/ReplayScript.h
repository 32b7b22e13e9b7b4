// SPDX-License-Identifier: MIT
#pragma once

#include "drawing/StrokeRules.h"
#include "drawing/Tool.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// A replay script: one command a line, blank lines skipped. `#` starts a
// comment that runs to the end of its line, anywhere but in a save path:
// `save` takes the rest of its line as the path, `#` included.
//
//   down X Y [left|right|middle]   press a mouse button at client (X, Y)
//   up X Y [left|right|middle]     release it there
//   move X Y                       move the mouse to client (X, Y)
//   click NAME                     click the tool button NAME (see drawing/Tool.h)
//   new                            the menu command Nytt
//   save PATH                      the menu command Spara, confirming PATH
//
// Coordinates are any 32-bit integers; the button defaults to left; PATH is
// the rest of the line without the blanks around it, taken as the system's
// bytes (it need not be UTF-8), and no longer than the system takes a path
// (kPathLimit).
//
// The longest save path the system takes, its NUL aside, in what the system
// counts: bytes on the POSIX systems (PATH_MAX); on Windows, where names are
// UTF-16, characters (two for one beyond U+FFFF) of the UTF-8 text, up to
// the 32767 of long paths. Where Windows allows no long paths, its own 260
// apply when the file is made, and the save says the name is refused.
struct PathLimit {
    std::size_t most;
    bool countsUtf16;
};
extern const PathLimit kPathLimit; // posix/ or windows/PathLimit.cpp

// What a script's first bytes say of its text (start: its first three bytes,
// or all of it when shorter). A UTF-8 byte order mark, which Notepad's "UTF-8
// with BOM" and Windows PowerShell's Out-File -Encoding utf8 write, is
// skipped; UTF-16 (Windows PowerShell's > and Out-File, Notepad's "UTF-16"),
// with its mark or without, is not read: the script must be saved as UTF-8.
enum class ScriptEncoding : std::uint8_t { Utf8, Utf8WithMark, Utf16 };
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
ScriptEncoding ScriptEncodingOf(std::string_view start);

// One command: 20 bytes, so that a long script costs memory for its
// commands, not its text. A save's path is kept once, in ReplayScript::paths.
struct ReplayCommand {
    enum class Kind : std::uint8_t { Down, Up, Move, Click, New, Save };
    Kind kind = Kind::Move;
    std::uint8_t button = 0;    // a TMouseButton: Down, Up
    std::uint32_t line = 0;     // from 1
    std::int32_t x = 0, y = 0;  // Down, Up, Move
    std::uint32_t argument = 0; // Click: the tool's index in kTools; Save: its path's index

    TMouseButton Button() const { return TMouseButton(button); }
    friend bool operator==(const ReplayCommand&, const ReplayCommand&) = default;
};

struct ReplayScript {
    std::deque<ReplayCommand> commands; // grows a block at a time, never copied whole
    std::vector<std::string> paths;     // the save paths, in the order of their commands
    std::string error;                  // "line N: what is wrong" when the script is malformed

    const std::string& Path(const ReplayCommand& save) const { return paths[save.argument]; }
};

// Reads a script as it comes, in pieces cut anywhere (inside a line, inside a
// word): nothing of the text is kept but the command being read, so memory
// follows the commands, however long the comments, blanks or words. Nothing
// is run until all of it is known to be good: a malformed script gives no
// commands and the error of its first bad line.
class ReplayScriptReader {
  public:
    void Read(std::string_view piece);
    // The first bad line is known: the rest need not be read.
    bool Failed() const { return !script_.error.empty(); }
    // At the end of the text.
    ReplayScript Finish();

    // As much of a word as is kept: enough to tell every command, button and
    // tool name apart and to quote a word in an error.
    static constexpr std::size_t kWordKept = 48;

  private:
    enum class State : std::uint8_t { Blank, Word, Comment, PathStart, Path };
    // A word as read so far: its head, its length, and its value as a 32-bit
    // integer the way std::from_chars reads it ('-' and digits, then nothing).
    struct Word {
        char head[kWordKept];
        std::size_t size = 0;
        enum class Number : std::uint8_t {
            Start,
            Minus,
            Digits,
            After,
            None
        } number = Number::Start;
        bool negative = false, tooBig = false;
        std::int64_t magnitude = 0;

        void Add(char c);
        std::string_view Head() const { return {head, size < kWordKept ? size : kWordKept}; }
        bool Is(std::string_view s) const { return size == s.size() && Head() == s; }
    };

    void EndWord();
    void EndLine();
    void Number(const char* what, std::int32_t& out);
    void LineError(std::string what);

    ReplayScript script_;
    std::uint64_t line_ = 1;
    State state_ = State::Blank;
    // The line so far.
    int words_ = 0;
    ReplayCommand command_;
    std::string lineError_, path_;  // path_: its bytes up to kPathLimit
    std::size_t pathSize_ = 0;      // the path's length so far, as kPathLimit counts
    std::size_t pathKept_ = 0;      // that without its trailing blanks
    std::size_t pathKeptBytes_ = 0; // the same, in bytes
    bool nul_ = false;
    Word word_;
};

// Reads a whole script held in memory.
ReplayScript ReadReplayScript(std::string_view text);
