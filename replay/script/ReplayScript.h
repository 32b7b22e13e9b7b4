// SPDX-License-Identifier: MIT
#pragma once

#include "drawing/StrokeRules.h"
#include "drawing/Tool.h"

#include <climits>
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
    // The longest save path: the system's limit, its NUL aside. A longer
    // one is an error of its line, and no more of it than this is kept.
    static constexpr std::size_t kPathLimit = PATH_MAX - 1;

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
    std::string lineError_, path_; // path_: its first kPathLimit + 1 bytes
    std::size_t pathSize_ = 0;     // the path's length so far
    std::size_t pathKept_ = 0;     // the path's length without its trailing blanks
    bool nul_ = false;
    Word word_;
};

// Reads a whole script held in memory.
ReplayScript ReadReplayScript(std::string_view text);
