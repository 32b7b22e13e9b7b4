#include "TSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

TSaveDialog::Answerer& CurrentAnswerer() {
    static TSaveDialog::Answerer answerer;
    return answerer;
}

} // namespace

TSaveDialog::TSaveDialog(QString filter, QString defaultExt)
    : filter_(std::move(filter)), defaultExt_(std::move(defaultExt)) {}

void TSaveDialog::SetAnswerer(Answerer answerer) { CurrentAnswerer() = std::move(answerer); }

QString TSaveDialog::NameFilter() const { return filter_.section(QLatin1Char('|'), 0, 0); }

bool TSaveDialog::Execute(QWidget* parent) {
    std::optional<QString> answer;
    if (const Answerer& answerer = CurrentAnswerer()) {
        answer = answerer(*this);
    } else {
        // The system's own title and starting folder: none of ours is set.
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilter(NameFilter());
        dialog.setDefaultSuffix(defaultExt_);
        if (!fileName_.isEmpty())
            dialog.selectFile(fileName_); // its folder and its name, offered again
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            answer = dialog.selectedFiles().constFirst();
    }
    if (!answer || answer->isEmpty())
        return false;

    // A name typed without an extension gets the default one, as the dialog
    // itself does; names with a dot, and folders, are taken as they are.
    QString name = *answer;
    const QFileInfo info(name);
    if (!defaultExt_.isEmpty() && !info.isDir() && !info.fileName().contains(QLatin1Char('.')))
        name += QLatin1Char('.') + defaultExt_;
    fileName_ = QFileInfo(name).absoluteFilePath();
    return true;
}
