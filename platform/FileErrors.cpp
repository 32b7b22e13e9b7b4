// SPDX-License-Identifier: MIT
#include "FileErrors.h"

#include "NativePath.h"

#include <string>

namespace {

// The user may have typed a relative name; the message shows where it really
// pointed, byte for byte as the system spells it.
std::string CreateMessage(const QByteArray& fileName) {
    return "Cannot create file " + AbsoluteNativePath(fileName).toStdString();
}

} // namespace

EFCreateError::EFCreateError(const QByteArray& fileName)
    : std::runtime_error(CreateMessage(fileName)) {}
