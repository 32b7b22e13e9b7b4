// SPDX-License-Identifier: MIT
#include "FileErrors.h"

#include "NativePath.h"

#include <string>

namespace {

// The one place a chosen name is made absolute: the message shows where a
// relative name really pointed, byte for byte as the system spells it.
// A name that ends in '.' gets the sentence's own full stop after it (the
// error box adds one only after a character that sorts after '.'), so that
// "p.." shows the name "p.", where "p." would read as "p".
std::string CreateMessage(const QByteArray& fileName) {
    std::string message = "Cannot create file " + AbsoluteNativePath(fileName).toStdString();
    if (message.back() == '.')
        message += '.';
    return message;
}

} // namespace

EFCreateError::EFCreateError(const QByteArray& fileName)
    : std::runtime_error(CreateMessage(fileName)) {}
