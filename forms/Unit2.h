// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

// The About box: the program's name and version. Created hidden at start-up
// and shown modally, the same box each time.
class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

  private:
    std::unique_ptr<Ui::TAboutBox> ui;
};

// The one About box of the run, made at start-up.
extern TAboutBox* AboutBox;
