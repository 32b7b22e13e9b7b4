// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

// What TSaveDialog asks of the system, one file per system
// (posix/AskSaveName.cpp, windows/AskSaveName.cpp); everything else the
// dialog does is the same on both (TSaveDialog.cpp).

// Shows the system's save dialog with `offered` (a name confirmed before, or
// nothing) in it: the name the user confirmed, in the system's bytes, or
// nothing when the dialog was cancelled. `filter` as in TSaveDialog.
std::optional<QByteArray> AskSaveName(QWidget* parent, const QString& filter,
                                      const QString& defaultExt, const QByteArray& offered);

// Whether `name` is a folder now (followed as the system follows it).
bool IsFolderName(const QByteArray& name);

// Where the last part of `name` starts: after the system's last separator.
qsizetype LastPartStart(const QByteArray& name);
