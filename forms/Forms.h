// SPDX-License-Identifier: MIT
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "drawing/DrawingState.h"

#include <memory>

class TApplication;

// What start-up makes, owned for the whole run: the drawing state, the main
// window and the hidden About box. Members are destroyed in reverse, so the
// windows go before the state they point to.
struct Forms {
    DrawingState State;
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TAboutBox> aboutBox;

    Forms() = default;
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
    ~Forms();
};

// Start-up, in the program's order: the application's title and icon, Qt's
// own texts in the user's language (QtTranslations.h), the main window (the
// first one, so the application's main window), then the About box, hidden
// until asked for and reachable as AboutBox. Nothing is shown yet. The
// program, plumero-replay, the probe build and the tests all start here, so
// each runs the windows the user gets.
std::unique_ptr<Forms> CreateForms(TApplication& application);
