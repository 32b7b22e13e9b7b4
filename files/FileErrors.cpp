// SPDX-License-Identifier: MIT
#include "FileErrors.h"

#include "NativePath.h"

#include <string>

namespace {

// The one place a chosen name is made absolute: the message shows where a
// relative name really pointed, byte for byte as the system spells it.
std::string CreateMessage(const QByteArray& fileName) {
    return "Cannot create file " + AbsoluteNativePath(fileName).toStdString();
}

} // namespace

EFCreateError::EFCreateError(const QByteArray& fileName)
    : std::runtime_error(CreateMessage(fileName)) {}
