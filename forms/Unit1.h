// SPDX-License-Identifier: MIT
#pragma once

#include "drawing/DrawingState.h"
#include "drawing/StrokeRules.h"
#include "drawing/Tool.h"
#include "platform/TSaveDialog.h"

#include <QMainWindow>

#include <memory>

class PixelCanvas;

namespace Ui {
class TfrmMain;
}

// The main window: the drawing surface, the tool strip and the menu. Only
// the handlers live here; the layout is in Unit1.ui and the rules they apply
// are in drawing/.
class TfrmMain : public QMainWindow {
    Q_OBJECT

  public:
    explicit TfrmMain(DrawingState& state, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Strokes draw on the window's pixel canvas. A replay or a test may look
    // on by passing a canvas that forwards to it; nullptr restores the direct path.
    void RouteStrokesThrough(Canvas* canvas);
    PixelCanvas& Pixels();

    // Menu
    void Nytt1Click();
    void Spara1Click();
    void Avsluta2Click();
    void Om1Click();

    // Client area
    void FormMouseDown(TMouseButton button, int x, int y);
    void FormMouseMove(int x, int y);
    void FormMouseUp(TMouseButton button, int x, int y);

    // Tool strip: one handler a button, named in the tool table
    // (resources/Tools.json), each making its button's choice.
#define PLUMERO_TOOL_HANDLER(button, handler, ...) void handler();
    PLUMERO_FOR_EACH_TOOL(PLUMERO_TOOL_HANDLER)
#undef PLUMERO_TOOL_HANDLER

  private:
    std::unique_ptr<Ui::TfrmMain> ui;
    TSaveDialog SaveDialog1{QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("bmp")};
    DrawingState& state_;
    Canvas* strokes_ = nullptr;
};
