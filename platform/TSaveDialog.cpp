// SPDX-License-Identifier: MIT
#include "platform/TSaveDialog.h"

#include "files/NativePath.h"
#include "platform/AskSaveName.h"

namespace {

TSaveDialog::Answerer& CurrentAnswerer() {
    static TSaveDialog::Answerer answerer;
    return answerer;
}

} // namespace

TSaveDialog::Answer::Answer(const QString& name) : native_(EncodeNativeName(name)) {}

TSaveDialog::TSaveDialog(QString filter, QString defaultExt)
    : filter_(std::move(filter)), defaultExt_(std::move(defaultExt)) {}

void TSaveDialog::SetAnswerer(Answerer answerer) { CurrentAnswerer() = std::move(answerer); }

bool TSaveDialog::Execute(QWidget* parent) {
    std::optional<Answer> answer;
    if (const Answerer& answerer = CurrentAnswerer())
        answer = answerer(*this);
    else if (std::optional<QByteArray> chosen =
                 AskSaveName(parent, filter_, defaultExt_, fileName_))
        answer = Answer(std::move(*chosen));
    if (!answer || answer->Native().isEmpty())
        return false;

    // A name typed without an extension gets the default one, as the dialog
    // itself does; names with a dot, and folders, are taken as they are. The
    // name is kept as it was given: a relative one stays relative, and the
    // save reads it against the working folder, as the system does.
    QByteArray name = answer->Native();
    if (!defaultExt_.isEmpty() && !IsFolderName(name) &&
        !name.mid(LastPartStart(name)).contains('.'))
        name += '.' + EncodeNativeName(defaultExt_);
    fileName_ = name;
    return true;
}
