#pragma once

#include "drawing/StrokeRules.h"

#include <string>
#include <string_view>
#include <vector>

// A replay script: one command a line, `#` to the end of a line is a comment
// and blank lines are skipped.
//
//   down X Y [left|right|middle]   press a mouse button at client (X, Y)
//   up X Y [left|right|middle]     release it there
//   move X Y                       move the mouse to client (X, Y)
//   click NAME                     click the tool button NAME (BitBtn14..BitBtn26)
//   new                            the menu command Nytt
//   save PATH                      the menu command Spara, confirming PATH
//
// Coordinates are any 32-bit integers; the button defaults to left; PATH is
// the rest of the line.
struct ReplayCommand {
    enum class Kind { Down, Up, Move, Click, New, Save };
    Kind kind = Kind::Move;
    int x = 0, y = 0;
    TMouseButton button = TMouseButton::mbLeft;
    std::string argument; // the button's name, or the path
    int line = 0;

    friend bool operator==(const ReplayCommand&, const ReplayCommand&) = default;
};

struct ReplayScript {
    std::vector<ReplayCommand> commands;
    std::string error; // "line N: what is wrong" when the script is malformed
};

// Reads a whole script; nothing is run until all of it is known to be good.
ReplayScript ReadReplayScript(std::string_view text);
