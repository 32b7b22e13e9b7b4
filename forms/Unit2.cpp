// SPDX-License-Identifier: MIT
#include "Unit2.h"

#include "platform/FormConventions.h"
#include "ui_Unit2.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>()) {
    ui->setupUi(this);
    ApplyFormConventions(this);
    // OK closes with result 1 (Accepted); the title bar's close button with 0.
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;
