#include "TBitmap.h"

#include "BmpWriter.h"
#include "FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cassert>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinkHops = 40;

// The file the data is meant for, at the end of any chain of symbolic links:
// writing there keeps the link, where replacing the name itself would turn it
// into a plain file. A dangling link gives the name it points at; a loop
// gives an empty string.
QString FinalName(const QString& fileName) {
    QFileInfo info(fileName);
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == kMaxLinkHops)
            return {};
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

void WriteFile(const QString& fileName, const QByteArray& bytes) {
    const QString target = FinalName(fileName);
    if (target.isEmpty())
        throw EFCreateError(fileName);
    const QByteArray nativeTarget = QFile::encodeName(target);

    // Write access to the folder would let us replace a file we may not write
    // to; refuse as writing in place would. The kernel answers for this
    // process's effective user, so ACLs and root's override count just as
    // they would for open().
    struct stat existing {};
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) ||
                   ::faccessat(AT_FDCWD, nativeTarget.constData(), W_OK, AT_EACCESS) != 0))
        throw EFCreateError(fileName);

    // The new contents go to a temporary file beside the target and replace it
    // only once complete. No falling back to rewriting the file in place when
    // the folder is read-only: a write failing part way would lose the file.
    // Unbuffered, so that every byte reaches the file inside write() where
    // the count can be checked: a buffer flushed by commit() that fails there
    // goes unnoticed, and the cut-short file would replace the earlier one.
    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFCreateError(fileName);

    // QSaveFile copies permissions as this user sees them: to root every file
    // is writable, so a 0444 file would come back 0644. Take the bits as they
    // are.
    if (exists && ::fchmod(file.handle(), existing.st_mode & 0777) != 0)
        throw EFCreateError(fileName);

    // A write cut short without an error (the file size limit reached part
    // way) leaves QSaveFile ready to commit a truncated file; only the count
    // tells. Throwing before commit() discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError();
}

} // namespace

int BmpDepthForDisplay(int depth) { return depth == 16 || depth == 15 ? depth : 32; }

int DisplayBmpDepth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return BmpDepthForDisplay(screen ? screen->depth() : 0);
}

TBitmap::TBitmap(int depth) : depth_(depth) {
    assert(depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }

void TBitmap::SetHeight(int height) { Resize(width_, height); }

void TBitmap::Resize(int width, int height) {
    width_ = std::max(width, 0), height_ = std::max(height, 0);
    QImage resized(width_, height_, QImage::Format_RGB32);
    if (!resized.isNull()) {
        resized.fill(Qt::white);
        if (!image_.isNull())
            QPainter(&resized).drawImage(0, 0, image_);
    }
    image_ = std::move(resized);
}

void TBitmap::CopyRect(const QRect& dest, QWidget& source, const QRect& sourceRect) {
    // Rendering straight into our image, whose pixel ratio is 1, paints the
    // widget at its logical size; a grab of the screen would be twice as big
    // on a doubled display.
    const QRect from(sourceRect.topLeft(), sourceRect.size().boundedTo(dest.size()));
    // An empty region would mean the whole widget to render().
    if (from.isEmpty() || image_.isNull())
        return;
    source.render(&image_, dest.topLeft(), QRegion(from));
}

void TBitmap::SaveToFile(const QString& fileName) const {
    WriteFile(fileName, EncodeBmp(image_, depth_));
}
