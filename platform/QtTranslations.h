// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;

// Qt's own texts (the file dialog, the standard buttons of a message box) in
// the language of the system's locale, from Qt's translations as the system
// installs them (qtbase_<language>.qm). The program's own texts, Swedish
// menus and English About box and errors alike, are not Qt's and stay as
// they are. Without a translation for the locale, Qt's English remains.
// Installed at most once per application.
void InstallQtTranslations(QCoreApplication& application);
