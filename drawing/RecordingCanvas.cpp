// SPDX-License-Identifier: MIT
#include "RecordingCanvas.h"

#include <cstdio>
#include <ostream>

void RecordingCanvas::MoveTo(int x, int y) {
    out_ << "MoveTo " << x << ' ' << y << '\n';
    if (next_)
        next_->MoveTo(x, y);
}

void RecordingCanvas::LineTo(int x, int y) {
    out_ << "LineTo " << x << ' ' << y << '\n';
    if (next_)
        next_->LineTo(x, y);
}

void RecordingCanvas::SetPenColor(TColor color) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%06X", unsigned(color));
    out_ << "PenColor " << hex << '\n';
    if (next_)
        next_->SetPenColor(color);
}

void RecordingCanvas::SetPenWidth(int width) {
    out_ << "PenWidth " << width << '\n';
    if (next_)
        next_->SetPenWidth(width);
}
