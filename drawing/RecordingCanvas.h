// SPDX-License-Identifier: MIT
#pragma once

#include "Canvas.h"

#include <iosfwd>

// Writes every canvas operation as one line of text:
//   MoveTo X Y | LineTo X Y | PenColor 0xBBGGRR | PenWidth W
// Every pen assignment is written, changed or not, so two traces compare
// operation for operation. When given a canvas to pass the operations on
// to, it records what that canvas is asked to do without changing it.
class RecordingCanvas : public Canvas {
  public:
    explicit RecordingCanvas(std::ostream& out, Canvas* next = nullptr) : out_(out), next_(next) {}

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void SetPenColor(TColor color) override;
    void SetPenWidth(int width) override;

  private:
    std::ostream& out_;
    Canvas* next_;
};
