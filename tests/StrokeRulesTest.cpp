// SPDX-License-Identifier: MIT
#include "drawing/StrokeRules.h"
#include "drawing/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A tiny script of gestures, run against a recording canvas.
struct Step {
    enum Kind { Down, Move, Up, Color, Width, RandomColor, RandomWidth } kind;
    int a = 0, b = 0;
};

std::string Play(const std::vector<Step>& steps, DrawingState& state) {
    std::ostringstream out;
    RecordingCanvas canvas(out);
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::Down: StrokeMouseDown(state, canvas, TMouseButton::mbLeft, s.a, s.b); break;
        case Step::Move: StrokeMouseMove(state, canvas, s.a, s.b); break;
        case Step::Up: StrokeMouseUp(state); break;
        case Step::Color: state.CurrentColor = TColor(s.a), state.RandomColorMode = false; break;
        case Step::Width: state.CurrentWidth = s.a, state.RandomWidthMode = false; break;
        case Step::RandomColor: state.RandomColorMode = true; break;
        case Step::RandomWidth: state.RandomWidthMode = true; break;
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

// clang-format off: one gesture a line, one operation a line
const TraceCase kTraces[] = {
    {"PlainStroke",
     {{Step::Move, 1, 1},
      {Step::Down, 100, 50},
      {Step::Move, 104, 52},
      {Step::Move, 110, 60},
      {Step::Up},
      {Step::Move, 120, 70}},
     "MoveTo 100 50\nPenColor 0x000000\n"
     "LineTo 104 52\nPenWidth 0\nPenColor 0x000000\n"
     "LineTo 110 60\nPenWidth 0\nPenColor 0x000000\n"},
    {"PressAndReleaseLeavesNoLine",
     {{Step::Down, 5, 5}, {Step::Up}},
     "MoveTo 5 5\nPenColor 0x000000\n"},
    {"RandomColourStartsWithTheChosenColour",
     {{Step::Color, 0x0000FF},
      {Step::RandomColor},
      {Step::Down, 60, 10},
      {Step::Move, 61, 10},
      {Step::Move, 62, 10},
      {Step::Up},
      {Step::Down, 70, 10}},
     "MoveTo 60 10\nPenColor 0x0000FF\n"
     "LineTo 61 10\nPenWidth 0\nPenColor 0x0000FF\nPenColor 0x0008DB\n"
     "LineTo 62 10\nPenWidth 0\nPenColor 0x0000FF\nPenColor 0x3345AB\n"
     "MoveTo 70 10\nPenColor 0x0000FF\n"},
    {"RandomWidth",
     {{Step::Width, 5},
      {Step::RandomWidth},
      {Step::Down, 60, 10},
      {Step::Move, 61, 10},
      {Step::Move, 62, 10},
      {Step::Move, 63, 10}},
     "MoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 61 10\nPenWidth 5\nPenColor 0x000000\nPenWidth 1\n"
     "LineTo 62 10\nPenWidth 5\nPenColor 0x000000\nPenWidth 1\n"
     "LineTo 63 10\nPenWidth 5\nPenColor 0x000000\nPenWidth 8\n"},
    {"BothRandomModesDrawColourBeforeWidth",
     {{Step::RandomColor},
      {Step::RandomWidth},
      {Step::Down, 60, 10},
      {Step::Move, 61, 10},
      {Step::Move, 62, 10}},
     "MoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 61 10\nPenWidth 0\nPenColor 0x000000\nPenColor 0x0008DB\nPenWidth 2\n"
     "LineTo 62 10\nPenWidth 0\nPenColor 0x000000\nPenColor 0x45AB51\nPenWidth 2\n"},
    {"NewStrokeStartsWithThePenTheLastMoveLeft",
     {{Step::Width, 5},
      {Step::Down, 60, 10},
      {Step::Move, 70, 10},
      {Step::Up},
      {Step::Width, 9},
      {Step::Color, 0xFF0000},
      {Step::Down, 60, 20},
      {Step::Move, 70, 20},
      {Step::Move, 80, 20}},
     "MoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 70 10\nPenWidth 5\nPenColor 0x000000\n"
     "MoveTo 60 20\nPenColor 0xFF0000\n"
     "LineTo 70 20\nPenWidth 9\nPenColor 0xFF0000\n"
     "LineTo 80 20\nPenWidth 9\nPenColor 0xFF0000\n"},
    {"DoublePressMovesThePenAgain",
     {{Step::Down, 60, 10}, {Step::Down, 60, 10}, {Step::Move, 65, 10}, {Step::Up}},
     "MoveTo 60 10\nPenColor 0x000000\nMoveTo 60 10\nPenColor 0x000000\n"
     "LineTo 65 10\nPenWidth 0\nPenColor 0x000000\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Gestures, StrokeTrace, testing::ValuesIn(kTraces),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StrokeRules, IdleMovesConsumeNoRandomValues) {
    DrawingState state;
    state.RandomColorMode = state.RandomWidthMode = true;
    Play({{Step::Move, 10, 10}, {Step::Move, 20, 20}, {Step::Up}, {Step::Move, 30, 30}}, state);
    EXPECT_EQ(state.Random.RandomState, 0u);

    // The first drawn segment then gets the run's first random values.
    const std::string trace = Play({{Step::Down, 60, 10}, {Step::Move, 61, 10}}, state);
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
