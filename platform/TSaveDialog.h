#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The platform's save-file dialog, as a window keeps one: it remembers the
// name last chosen and offers it again, adds the default extension to a
// name typed without one, and never asks before replacing a file.
class TSaveDialog {
  public:
    // `filter` as "Description|pattern", e.g. "Bitmap (*.bmp)|*.bmp".
    TSaveDialog(QString filter, QString defaultExt);

    // Shows the dialog; true when the user confirmed a name (see FileName).
    bool Execute(QWidget* parent);
    const QString& FileName() const { return fileName_; }

    // Lets a script or a test answer in place of a person: the answer is a
    // name to confirm, or nothing to cancel. An empty function restores the
    // real dialog.
    using Answerer = std::function<std::optional<QString>(const TSaveDialog&)>;
    static void SetAnswerer(Answerer answerer);

    // What the dialog shows of the filter: the description part.
    QString NameFilter() const;

  private:
    QString filter_, defaultExt_, fileName_;
};
