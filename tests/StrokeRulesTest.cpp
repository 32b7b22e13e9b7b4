// SPDX-License-Identifier: MIT
#include "drawing/StrokeRules.h"
#include "drawing/RecordingCanvas.h"
#include "drawing/Tool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A tiny script of gestures and tool clicks, run against a recording canvas.
struct Step {
    enum Kind { Down, Move, Up, Click } kind;
    int x = 0, y = 0;
    std::string_view tool = {}; // Click: the button, as the tool table names it
};
Step Down(int x, int y) { return {Step::Down, x, y}; }
Step Move(int x, int y) { return {Step::Move, x, y}; }
Step Up() { return {Step::Up}; }
Step Click(std::string_view tool) { return {Step::Click, 0, 0, tool}; }

std::string Play(const std::vector<Step>& steps, DrawingState& state) {
    std::ostringstream out;
    RecordingCanvas canvas(out);
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::Down: StrokeMouseDown(state, canvas, TMouseButton::mbLeft, s.x, s.y); break;
        case Step::Move: StrokeMouseMove(state, canvas, s.x, s.y); break;
        case Step::Up: StrokeMouseUp(state); break;
        case Step::Click:
            if (const Tool* tool = FindTool(s.tool))
                state.Choose(tool->choice);
            else
                ADD_FAILURE() << "no tool " << s.tool;
            break;
        }
    }
    return out.str();
}

struct TraceCase {
    const char* name;
    std::vector<Step> steps;
    const char* trace;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class StrokeTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(StrokeTrace, ProducesExactlyTheExpectedOperations) {
    DrawingState state;
    EXPECT_EQ(Play(GetParam().steps, state), GetParam().trace);
}

// One gesture a line, one operation a line.
// clang-format off
const TraceCase kTraces[] = {
    {"PlainStroke",
     {Move(1, 1),
      Down(100, 50),
      Move(104, 52),
      Move(110, 60),
      Up(),
      Move(120, 70)},
     "MoveTo 100 50\nPenColor 0x000000\n"
     "LineTo 104 52\nPenWidth 0\nPenColor 0x000000\n"
     "LineTo 110 60\nPenWidth 0\nPenColor 0x000000\n"},
    {"PressAndReleaseLeavesNoLine", {Down(5, 5), Up()}, "MoveTo 5 5\nPenColor 0x000000\n"},
    {"RandomColourStartsWithTheChosenColour",
     {Click("BitBtn17"), // red
      Click("BitBtn22"), // random colour
      Down(60, 10),
      Move(61, 10),
      Move(62, 10),
      Up(),
      Down(70, 10)},
     "MoveTo 60 10\nPenColor 0x0000FF\n"
     "LineTo 61 10\nPenWidth 0\nPenColor 0x0000FF\nPenColor 0x0008DB\n"
     "LineTo 62 10\nPenWidth 0\nPenColor 0x0000FF\nPenColor 0x3345AB\n"
     "MoveTo 70 10\nPenColor 0x0000FF\n"},
    {"RandomWidth",
     {Click("BitBtn25"), // width 5
      Click("BitBtn24"), // random width
      Down(60, 10),
      Move(61, 10),
      Move(62, 10),
      Move(63, 10)},
     "MoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 61 10\nPenWidth 5\nPenColor 0x000000\nPenWidth 1\n"
     "LineTo 62 10\nPenWidth 5\nPenColor 0x000000\nPenWidth 1\n"
     "LineTo 63 10\nPenWidth 5\nPenColor 0x000000\nPenWidth 8\n"},
    {"BothRandomModesDrawColourBeforeWidth",
     {Click("BitBtn22"), // random colour
      Click("BitBtn24"), // random width
      Down(60, 10),
      Move(61, 10),
      Move(62, 10)},
     "MoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 61 10\nPenWidth 0\nPenColor 0x000000\nPenColor 0x0008DB\nPenWidth 2\n"
     "LineTo 62 10\nPenWidth 0\nPenColor 0x000000\nPenColor 0x45AB51\nPenWidth 2\n"},
    {"NewStrokeStartsWithThePenTheLastMoveLeft",
     {Click("BitBtn25"), // width 5
      Down(60, 10),
      Move(70, 10),
      Up(),
      Click("BitBtn26"), // width 9
      Click("BitBtn21"), // blue
      Down(60, 20),
      Move(70, 20),
      Move(80, 20)},
     "MoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 70 10\nPenWidth 5\nPenColor 0x000000\n"
     "MoveTo 60 20\nPenColor 0xFF0000\n"
     "LineTo 70 20\nPenWidth 9\nPenColor 0xFF0000\n"
     "LineTo 80 20\nPenWidth 9\nPenColor 0xFF0000\n"},
    {"DoublePressMovesThePenAgain",
     {Down(60, 10),
      Down(60, 10),
      Move(65, 10),
      Up()},
     "MoveTo 60 10\nPenColor 0x000000\nMoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 65 10\nPenWidth 0\nPenColor 0x000000\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Gestures, StrokeTrace, testing::ValuesIn(kTraces),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StrokeRules, IdleMovesConsumeNoRandomValues) {
    DrawingState state;
    Play({Click("BitBtn22"), Click("BitBtn24"), Move(10, 10), Move(20, 20), Up(), Move(30, 30)},
         state);
    EXPECT_EQ(state.Random.RandomState, 0u);

    // The first drawn segment then gets the run's first random values.
    const std::string trace = Play({Down(60, 10), Move(61, 10)}, state);
    EXPECT_NE(trace.find("PenColor 0x0008DB\nPenWidth 2\n"), std::string::npos) << trace;
}

TEST(StrokeRules, RecordingPassesOperationsOnUnchanged) {
    std::ostringstream inner, outer;
    RecordingCanvas target(inner);
    RecordingCanvas tap(outer, &target);
    DrawingState state;
    StrokeMouseDown(state, tap, TMouseButton::mbRight, -7, 2147483647);
    StrokeMouseMove(state, tap, -2147483647 - 1, 3);
    EXPECT_EQ(outer.str(), inner.str());
    EXPECT_EQ(outer.str(), "MoveTo -7 2147483647\nPenColor 0x000000\n"
                           "LineTo -2147483648 3\nPenWidth 0\nPenColor 0x000000\n");
}

} // namespace
