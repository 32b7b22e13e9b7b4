// SPDX-License-Identifier: MIT
#include "platform/TSaveDialog.h"

#include "files/NativePath.h"

#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>

#include <sys/stat.h>

namespace {

TSaveDialog::Answerer& CurrentAnswerer() {
    static TSaveDialog::Answerer answerer;
    return answerer;
}

// A listed file's type and icon from its name and its kind alone. Qt's own
// provider guesses a regular file's type from its first bytes, read on the
// dialog's file-information thread: a file whose reads never return
// (/proc/kmsg to root, a hung network share) holds that thread for good, and
// the dialog waits for the thread as it closes. Here nothing in a listed
// folder is opened: QMimeDatabase's MatchExtension tells folders, devices,
// FIFOs and sockets apart with stat() and a regular file by its extension.
// The platform theme's file icons are left out too: a desktop's own may be
// found by content.
class NameOnlyIconProvider : public QFileIconProvider {
  public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot())
            return icon(Drive);
        if (info.isDir())
            return icon(Folder);
        const QMimeType type = mimes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return QIcon::fromTheme(type.iconName(),
                                QIcon::fromTheme(type.genericIconName(), icon(File)));
    }

    QString type(const QFileInfo& info) const override {
        if (info.isDir())
            return QFileIconProvider::type(info); // "Drive" or "Folder", from the name alone
        const QMimeType type = mimes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

  private:
    QMimeDatabase mimes_;
};

// Qt's own file dialog keeps its folder history, last folder, sidebar and
// view in QSettings(UserScope, "QtProject"), read as it opens and written as
// it goes: Qt 6.4's ~QFileDialog saves them unconditionally, no option turns
// either off, and that constructor always takes the native format. The one
// hook Qt gives is where each format keeps its files, QSettings::setPath:
// here, for both formats and both scopes, under /dev/null. That is no folder,
// so QSettings finds no file there to read, and its check for a writable
// file, which makes the missing folders first, fails before any lock file or
// file is made (the dialog never looks at the status). The name offered
// again lives in TSaveDialog, for the run.
void KeepNoSettings() {
    static const bool kept = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        return true;
    }();
    Q_UNUSED(kept);
}

// Offers `name` again: its folder, and its name in the name field. Qt shows
// no folder whose name is not UTF-8 (it falls back to the working folder),
// so the dialog starts in the deepest folder it can show, with the rest of
// the path in the name field, and RecoverNativePath finds the bytes again.
void OfferAgain(QFileDialog& dialog, const QByteArray& name) {
    const auto shown = [](const QByteArray& bytes) {
        return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
    };
    const qsizetype last = name.lastIndexOf('/');
    qsizetype cut = last;
    while (cut > 0 && !shown(name.left(cut)))
        cut = name.lastIndexOf('/', cut - 1);
    if (cut == last || cut < 0) {
        dialog.selectFile(QFile::decodeName(name));
        return;
    }
    dialog.setDirectory(QFile::decodeName(cut == 0 ? QByteArray("/") : name.left(cut)));
    dialog.selectFile(QFile::decodeName(name.mid(cut + 1)));
}

bool IsFolder(const QByteArray& name) {
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TSaveDialog::Answer::Answer(const QString& name) : native_(QFile::encodeName(name)) {}

TSaveDialog::TSaveDialog(QString filter, QString defaultExt)
    : filter_(std::move(filter)), defaultExt_(std::move(defaultExt)) {}

void TSaveDialog::SetAnswerer(Answerer answerer) { CurrentAnswerer() = std::move(answerer); }

bool TSaveDialog::Execute(QWidget* parent) {
    std::optional<Answer> answer;
    if (const Answerer& answerer = CurrentAnswerer()) {
        answer = answerer(*this);
    } else {
        KeepNoSettings();
        NameOnlyIconProvider icons; // used by the dialog until it is gone
        // The system's own title and starting folder: none of ours is set.
        // Qt's own dialog, not a desktop's: only this one lists by name
        // alone and keeps no settings and no list of recent files.
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setIconProvider(&icons);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilter(filter_);
        dialog.setDefaultSuffix(defaultExt_);
        if (!fileName_.isEmpty())
            OfferAgain(dialog, fileName_);
        // The dialog decodes names, U+FFFD for bytes that are not UTF-8; the
        // real bytes are found again in the folders.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            answer = Answer(RecoverNativePath(dialog.selectedFiles().constFirst()));
    }
    if (!answer || answer->Native().isEmpty())
        return false;

    // A name typed without an extension gets the default one, as the dialog
    // itself does; names with a dot, and folders, are taken as they are.
    QByteArray name = answer->Native();
    const QByteArray last = name.mid(name.lastIndexOf('/') + 1);
    if (!defaultExt_.isEmpty() && !IsFolder(name) && !last.contains('.'))
        name += '.' + QFile::encodeName(defaultExt_);
    fileName_ = name;
    return true;
}
