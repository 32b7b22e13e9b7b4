// SPDX-License-Identifier: MIT
#include "Forms.h"

#include "platform/QtTranslations.h"
#include "platform/TApplication.h"

#include <QIcon>

std::unique_ptr<Forms> CreateForms(TApplication& application) {
    application.SetTitle(QStringLiteral("pLuMeRo"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/plumero-16.png"));
    icon.addFile(QStringLiteral(":/icons/plumero-32.png"));
    application.setWindowIcon(icon);
    InstallQtTranslations(application);

    auto forms = std::make_unique<Forms>();
    forms->frmMain = std::make_unique<TfrmMain>(forms->State);
    forms->aboutBox = std::make_unique<TAboutBox>();
    AboutBox = forms->aboutBox.get();
    return forms;
}

Forms::~Forms() {
    if (AboutBox == aboutBox.get())
        AboutBox = nullptr;
}
