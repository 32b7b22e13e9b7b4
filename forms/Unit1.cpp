// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Unit2.h"
#include "platform/FormConventions.h"
#include "platform/TApplication.h"
#include "platform/TBitmap.h"
#include "ui_Unit1.h"

namespace {

// A tool button as the tool table describes it: the name is its tooltip too.
void ShowTool(TBitBtn& button, const char* glyph, const char* name, const char* description) {
    button.setGlyph(QString::fromUtf8(glyph));
    button.setToolTip(QString::fromUtf8(name));
    button.setAccessibleName(QString::fromUtf8(name));
    button.setAccessibleDescription(QString::fromUtf8(description));
}

} // namespace

TfrmMain::TfrmMain(DrawingState& state, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()), state_(state) {
    ui->setupUi(this);
    ApplyFormConventions(this);
    // Strokes land right of the tool strip, never on it.
    ui->ClientArea->CreateCanvas(
        QRect(QPoint(ui->Panel1->width(), 0), ui->ClientArea->minimumSize()));
    strokes_ = &ui->ClientArea->Canvas();

    Bind(ui->Nytt1, &QAction::triggered, this, &TfrmMain::Nytt1Click);
    Bind(ui->Spara1, &QAction::triggered, this, &TfrmMain::Spara1Click, Qt::QueuedConnection);
    Bind(ui->Avsluta2, &QAction::triggered, this, &TfrmMain::Avsluta2Click);
    Bind(ui->Om1, &QAction::triggered, this, &TfrmMain::Om1Click, Qt::QueuedConnection);

    Bind(ui->ClientArea, &TClientArea::MouseDown, this, &TfrmMain::FormMouseDown);
    Bind(ui->ClientArea, &TClientArea::MouseMove, this, &TfrmMain::FormMouseMove);
    Bind(ui->ClientArea, &TClientArea::MouseUp, this, &TfrmMain::FormMouseUp);

    // Each tool button shows its glyph, says what it does, and calls its handler.
#define PLUMERO_BIND_TOOL(button, handler, glyph, name, description, choice)                       \
    ShowTool(*ui->button, glyph, name, description);                                               \
    Bind(ui->button, &QPushButton::clicked, this, &TfrmMain::handler);
    PLUMERO_FOR_EACH_TOOL(PLUMERO_BIND_TOOL)
#undef PLUMERO_BIND_TOOL
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::RouteStrokesThrough(Canvas* canvas) {
    strokes_ = canvas ? canvas : &ui->ClientArea->Canvas();
}

PixelCanvas& TfrmMain::Pixels() { return ui->ClientArea->Canvas(); }

// Only the pixels go: the drawing state and the pen stay as they are.
void TfrmMain::Nytt1Click() { ui->ClientArea->Canvas().Fill(clWhite); }

void TfrmMain::Spara1Click() {
    if (!SaveDialog1.Execute(this))
        return;
    // What the client area shows, tool strip included, one pixel per pixel.
    TBitmap picture;
    picture.SetHeight(ui->ClientArea->height());
    picture.SetWidth(ui->ClientArea->width());
    const QRect client = ui->ClientArea->rect();
    picture.CopyRect(client, *ui->ClientArea, client);
    picture.SaveToFile(SaveDialog1.FileName());
}

void TfrmMain::Avsluta2Click() { close(); }

void TfrmMain::Om1Click() { AboutBox->exec(); }

void TfrmMain::FormMouseDown(TMouseButton button, int x, int y) {
    StrokeMouseDown(state_, *strokes_, button, x, y);
}

void TfrmMain::FormMouseMove(int x, int y) { StrokeMouseMove(state_, *strokes_, x, y); }

void TfrmMain::FormMouseUp(TMouseButton, int, int) { StrokeMouseUp(state_); }

#define PLUMERO_TOOL_HANDLER(button, handler, glyph, name, description, choice)                    \
    void TfrmMain::handler() { state_.Choose(choice); }
PLUMERO_FOR_EACH_TOOL(PLUMERO_TOOL_HANDLER)
#undef PLUMERO_TOOL_HANDLER
