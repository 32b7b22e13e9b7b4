// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The platform's save-file dialog, as a window keeps one: it remembers the
// name last chosen and offers it again, adds the default extension to a
// name typed without one, and never asks before replacing a file. Names are
// carried as the system's bytes (see NativePath.h).
class TSaveDialog {
  public:
    // `filter` as the dialog shows and applies it, e.g. "Bitmap (*.bmp)".
    TSaveDialog(QString filter, QString defaultExt);

    // Shows the dialog; true when the user confirmed a name (see FileName).
    bool Execute(QWidget* parent);
    // The name confirmed, in the system's bytes: absolute from the dialog; a
    // scripted answer as it was given, which may be relative to the working
    // folder.
    const QByteArray& FileName() const { return fileName_; }

    // A name confirmed in place of a person: the system's bytes, or text,
    // encoded as the system encodes names.
    class Answer {
      public:
        Answer(QByteArray native) : native_(std::move(native)) {}
        Answer(const QString& name);
        const QByteArray& Native() const { return native_; }

      private:
        QByteArray native_;
    };

    // Lets a script or a test answer in place of a person: the answer is a
    // name to confirm, or nothing to cancel. An empty function restores the
    // real dialog.
    using Answerer = std::function<std::optional<Answer>(const TSaveDialog&)>;
    static void SetAnswerer(Answerer answerer);

  private:
    QString filter_, defaultExt_;
    QByteArray fileName_;
};
