// SPDX-License-Identifier: MIT
#pragma once

#include "replay/script/ReplayScript.h"

#include <QEvent>

#include <vector>

class TfrmMain;
class QAction;
class QWindow;
class QPointF;
class QObject;
class QWidget;

// Plays script commands into the main window the way the window system
// would: mouse events enter at the window, so the press's implicit grab,
// the handlers and the repaints all run as in the program.
class ReplayPlayer {
  public:
    explicit ReplayPlayer(TfrmMain& form);
    ~ReplayPlayer();

    // `script` holds the command's path, for a save.
    void Play(const ReplayCommand& command, const ReplayScript& script);

  private:
    void Choose(QAction* command); // a menu command, run to its end
    void Mouse(QEvent::Type type, const QPointF& client, Qt::MouseButton button);

    TfrmMain& form_;
    // What a script reaches, found once: a window without one of them is
    // not the program's, and the player says so as it starts.
    QWidget* client_;
    QAction* new_;
    QAction* save_;
    std::vector<QWidget*> tools_; // by their index in kTools
    QWindow* window_;
    Qt::MouseButtons held_;
    QWidget* holder_ = nullptr; // the widget a press gave the mouse to
    int timestamp_ = 0;
    QObject* dialogCloser_;
};
