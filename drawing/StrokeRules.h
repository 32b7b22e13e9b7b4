// SPDX-License-Identifier: MIT
#pragma once

#include "Canvas.h"
#include "DrawingState.h"

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The three mouse handlers' logic, apart from any window so that a
// sequence of presses, moves and releases can be run against any canvas.

void StrokeMouseDown(DrawingState& state, Canvas& canvas, TMouseButton button, int x, int y);
void StrokeMouseMove(DrawingState& state, Canvas& canvas, int x, int y);
void StrokeMouseUp(DrawingState& state);
