// SPDX-License-Identifier: MIT
#include "platform/TSaveDialog.h"

#include "files/NativePath.h"
#include "files/windows/WideName.h"

#include <QWidget>

#include <stdexcept>

#include <shobjidl.h>

// The system's own Save As dialog (IFileSaveDialog), called directly: Qt's
// QFileDialog would show the same dialog but keep its last folder and
// history in the registry (HKCU\Software\QtProject) as it closes, and the
// program keeps no settings of its own. What the system's dialog itself
// remembers (recent folders) is the system's, as for every program.

namespace {

TSaveDialog::Answerer& CurrentAnswerer() {
    static TSaveDialog::Answerer answerer;
    return answerer;
}

// A COM interface pointer, released when it goes.
template <class T> class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p_)
            p_->Release();
    }
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

  private:
    T* p_ = nullptr;
};

void Check(HRESULT result) {
    if (FAILED(result))
        throw std::runtime_error("Cannot show the Save As dialog");
}

// Offers `name` again: its folder, and its last part in the name field.
void OfferAgain(IFileSaveDialog& dialog, const QByteArray& name) {
    const std::optional<std::wstring> wide = WideName(name);
    if (!wide)
        return;
    const std::size_t slash = wide->find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        const std::wstring folder = wide->substr(0, slash == 2 ? 3 : slash); // "C:\" keeps its '\'
        ComPtr<IShellItem> item;
        if (SUCCEEDED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(item.Out()))))
            dialog.SetFolder(item.Get());
    }
    dialog.SetFileName(wide->substr(slash == std::wstring::npos ? 0 : slash + 1).c_str());
}

// The name the user confirmed, nothing when the dialog was cancelled.
std::optional<QByteArray> AskSystem(QWidget* parent, const QString& description,
                                    const QString& pattern, const QString& defaultExt,
                                    const QByteArray& offered) {
    ComPtr<IFileSaveDialog> dialog;
    Check(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IFileSaveDialog, reinterpret_cast<void**>(dialog.Out())));
    FILEOPENDIALOGOPTIONS options = 0;
    Check(dialog->GetOptions(&options));
    // No question before replacing a file. A read-only file is returned, not
    // refused by the dialog, and the dialog makes no test file: the save
    // itself finds what it cannot write and says so in the error box.
    options |= FOS_FORCEFILESYSTEM | FOS_NOTESTFILECREATE;
    options &= ~FILEOPENDIALOGOPTIONS(FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN);
    Check(dialog->SetOptions(options));
    const std::wstring name = description.toStdWString(), patterns = pattern.toStdWString();
    const COMDLG_FILTERSPEC filter{name.c_str(), patterns.c_str()};
    Check(dialog->SetFileTypes(1, &filter));
    Check(dialog->SetDefaultExtension(defaultExt.toStdWString().c_str()));
    if (!offered.isEmpty())
        OfferAgain(*dialog.Get(), offered);

    const HWND owner = parent ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
    if (FAILED(dialog->Show(owner))) // cancelled
        return std::nullopt;
    ComPtr<IShellItem> item;
    PWSTR path = nullptr;
    Check(dialog->GetResult(item.Out()));
    Check(item->GetDisplayName(SIGDN_FILESYSPATH, &path));
    const QByteArray chosen = Utf8Name(path);
    ::CoTaskMemFree(path);
    return chosen;
}

// The patterns of a name filter as the system's dialog takes them:
// "Bitmap (*.bmp)" gives "*.bmp"; several, separated by blanks, are joined
// by ';'.
QString Patterns(const QString& nameFilter) {
    const qsizetype open = nameFilter.lastIndexOf(u'('), close = nameFilter.lastIndexOf(u')');
    if (open < 0 || close < open)
        return QStringLiteral("*.*");
    return nameFilter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts).join(u';');
}

bool IsFolder(const QByteArray& name) {
    const std::optional<std::wstring> wide = WideName(name);
    const DWORD attributes = wide ? ::GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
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
                 AskSystem(parent, filter_, Patterns(filter_), defaultExt_, fileName_))
        answer = Answer(*chosen);
    if (!answer || answer->Native().isEmpty())
        return false;

    // A name typed without an extension gets the default one, as the dialog
    // itself does; names with a dot, and folders, are taken as they are.
    QByteArray name = answer->Native();
    const QByteArray last = name.mid(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
    if (!defaultExt_.isEmpty() && !IsFolder(name) && !last.contains('.'))
        name += '.' + defaultExt_.toUtf8();
    fileName_ = AbsoluteNativePath(name);
    return true;
}
