// SPDX-License-Identifier: MIT
// A session of the window's handlers, each event checked as it is handled.
#pragma once

#include "CheckFailure.h"
#include "CheckedCanvas.h"
#include "drawing/StrokeRules.h"
#include "drawing/Tool.h"

#include <cstddef>

namespace fuzzcheck {

// The window's handlers, minus the window: presses, moves and releases go to
// the stroke rules, choices to the drawing state, New wipes the picture.
// Unlike the window, a press anywhere (the tool strip, far outside) starts a
// stroke, which asks more of the engine than the window ever can.
class CheckedSession {
  public:
    DrawingState& State() { return state_; }

    void Down(TMouseButton button, int x, int y) {
        StrokeMouseDown(state_, canvas_, button, x, y);
        const PixelCanvas& pen = canvas_.Real();
        Require(state_.Drawing && pen.PenPos() == TPoint{x, y} &&
                    pen.PenColor() == state_.CurrentColor,
                "a press did not start a stroke at its point in the chosen colour");
    }

    void Move(int x, int y) {
        const i64 operations = canvas_.Operations();
        const std::uint32_t random = state_.Random.RandomState;
        const PixelCanvas& pen = canvas_.Real();
        if (!state_.Drawing) {
            StrokeMouseMove(state_, canvas_, x, y);
            Require(canvas_.Operations() == operations && state_.Random.RandomState == random,
                    "a move outside a stroke touched the pen or the random sequence");
            return;
        }
        const int width = pen.PenWidth();
        const TColor color = pen.PenColor();
        StrokeMouseMove(state_, canvas_, x, y);
        Require(pen.PenPos() == TPoint{x, y}, "a move in a stroke did not draw to its point");
        Require(canvas_.SegmentWidth() == width && canvas_.SegmentColor() == color,
                "a segment was drawn with a pen other than the one the previous move left");
        if (state_.RandomWidthMode)
            Require(pen.PenWidth() >= 1 && pen.PenWidth() <= 9, "a random width outside 1..9");
        else if (state_.CurrentWidth >= 0)
            Require(pen.PenWidth() == state_.CurrentWidth, "the pen width is not the chosen one");
        if (state_.RandomColorMode)
            Require(pen.PenColor() <= 0xFFFFFF && RedOf(pen.PenColor()) < 255 &&
                        GreenOf(pen.PenColor()) < 255 && BlueOf(pen.PenColor()) < 255,
                    "a random colour component outside 0..254");
        else
            Require(pen.PenColor() == state_.CurrentColor, "the pen colour is not the chosen one");
        if (!state_.RandomColorMode && !state_.RandomWidthMode)
            Require(state_.Random.RandomState == random,
                    "a random value was drawn with no random mode on");
    }

    void Up() {
        StrokeMouseUp(state_);
        Require(!state_.Drawing, "a release did not end the stroke");
    }

    // A script's tool click: the choice the window's button makes.
    void Click(std::size_t tool) { state_.Choose(kTools[tool].choice); }

    void New() { canvas_.Fill(); }

    // The end of an input: nothing may have been written unreported.
    void Finish() const { canvas_.Sweep(); }

  private:
    DrawingState state_;
    CheckedCanvas canvas_;
};

} // namespace fuzzcheck
