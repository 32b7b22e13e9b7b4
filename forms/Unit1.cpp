// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Unit2.h"
#include "platform/FormConventions.h"
#include "platform/TApplication.h"
#include "platform/TBitmap.h"
#include "ui_Unit1.h"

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

    Bind(ui->BitBtn14, &QPushButton::clicked, this, &TfrmMain::BitBtn1Click);
    Bind(ui->BitBtn15, &QPushButton::clicked, this, &TfrmMain::BitBtn2Click);
    Bind(ui->BitBtn16, &QPushButton::clicked, this, &TfrmMain::BitBtn3Click);
    Bind(ui->BitBtn17, &QPushButton::clicked, this, &TfrmMain::BitBtn4Click);
    Bind(ui->BitBtn18, &QPushButton::clicked, this, &TfrmMain::BitBtn5Click);
    Bind(ui->BitBtn19, &QPushButton::clicked, this, &TfrmMain::BitBtn6Click);
    Bind(ui->BitBtn20, &QPushButton::clicked, this, &TfrmMain::BitBtn7Click);
    Bind(ui->BitBtn21, &QPushButton::clicked, this, &TfrmMain::BitBtn8Click);
    Bind(ui->BitBtn22, &QPushButton::clicked, this, &TfrmMain::BitBtn12Click);
    Bind(ui->BitBtn23, &QPushButton::clicked, this, &TfrmMain::BitBtn9Click);
    Bind(ui->BitBtn24, &QPushButton::clicked, this, &TfrmMain::BitBtn13Click);
    Bind(ui->BitBtn25, &QPushButton::clicked, this, &TfrmMain::BitBtn10Click);
    Bind(ui->BitBtn26, &QPushButton::clicked, this, &TfrmMain::BitBtn11Click);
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

void TfrmMain::BitBtn1Click() { state_.ChooseColor(clWhite); }
void TfrmMain::BitBtn2Click() { state_.ChooseColor(clGray); }
void TfrmMain::BitBtn3Click() { state_.ChooseColor(clBlack); }
void TfrmMain::BitBtn4Click() { state_.ChooseColor(clRed); }
void TfrmMain::BitBtn5Click() { state_.ChooseColor(clYellow); }
void TfrmMain::BitBtn6Click() { state_.ChooseColor(clGreen); }
void TfrmMain::BitBtn7Click() { state_.ChooseColor(clPurple); }
void TfrmMain::BitBtn8Click() { state_.ChooseColor(clBlue); }
void TfrmMain::BitBtn9Click() { state_.ChooseWidth(1); }
void TfrmMain::BitBtn10Click() { state_.ChooseWidth(5); }
void TfrmMain::BitBtn11Click() { state_.ChooseWidth(9); }
void TfrmMain::BitBtn12Click() { state_.ChooseRandomColor(); }
void TfrmMain::BitBtn13Click() { state_.ChooseRandomWidth(); }
