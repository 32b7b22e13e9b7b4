// SPDX-License-Identifier: MIT
#include "StrokeRules.h"

void StrokeMouseDown(DrawingState& state, Canvas& canvas, TMouseButton, int x, int y) {
    state.Drawing = true;
    canvas.MoveTo(x, y);
    // Every button draws in the chosen colour; the state holds no second one.
    canvas.SetPenColor(state.CurrentColor);
}

void StrokeMouseMove(DrawingState& state, Canvas& canvas, int x, int y) {
    if (!state.Drawing)
        return; // and no random values are consumed

    // The segment uses the pen as the previous move left it; the choices
    // made now show from the next segment on.
    canvas.LineTo(x, y);
    canvas.SetPenWidth(state.CurrentWidth);
    canvas.SetPenColor(state.CurrentColor);
    if (state.RandomColorMode)
        canvas.SetPenColor(state.Random.RandomColor());
    if (state.RandomWidthMode) // drawn after the colour: the order is part of the sequence
        canvas.SetPenWidth(state.Random.RandomWidth());
}

void StrokeMouseUp(DrawingState& state) { state.Drawing = false; }
