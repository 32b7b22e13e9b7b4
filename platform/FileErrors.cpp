#include "FileErrors.h"

#include <QDir>
#include <QFileInfo>

#include <string>

namespace {

// The user may have typed a relative name; the message shows where it really
// pointed, written the way the system writes paths.
std::string CreateMessage(const QString& fileName) {
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    return ("Cannot create file " + path).toStdString();
}

} // namespace

EFCreateError::EFCreateError(const QString& fileName)
    : std::runtime_error(CreateMessage(fileName)) {}
