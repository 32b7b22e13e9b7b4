// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <stdexcept>

// The errors a save can end in. what() is the message the user sees, in
// UTF-8 apart from a file name, which keeps the bytes the system names the
// file with (they need not be UTF-8); the error box decodes it for display
// and adds the full stop.

// The file could not be created, replaced or reached: a missing or read-only
// folder, a read-only file, a folder or a device of that name, a name too
// long. Nothing on disk was changed.
class EFCreateError : public std::runtime_error {
  public:
    // `fileName` as the user gave it, in the system's bytes; the message
    // names it in full.
    explicit EFCreateError(const QByteArray& fileName);
};

// Writing the new contents failed part way (disk full, size limit, a device
// error). The earlier file, if any, is as it was, unless it had to be
// rewritten in place and could not be put back (see SaveFile.h).
class EWriteError : public std::runtime_error {
  public:
    EWriteError() : std::runtime_error("Stream write error") {}
};
