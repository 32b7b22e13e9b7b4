#pragma once

#include <QString>

#include <stdexcept>

// The errors a save can end in. what() is the message the user sees, in
// UTF-8; the error box adds the full stop.

// The file could not be opened for writing: a missing or read-only folder, a
// read-only file, a folder of that name. Nothing on disk was changed.
class EFCreateError : public std::runtime_error {
  public:
    // `fileName` as the user gave it; the message names it in full.
    explicit EFCreateError(const QString& fileName);
};

// Writing the new contents failed part way (disk full, size limit). The
// earlier file, if any, is left as it was.
class EWriteError : public std::runtime_error {
  public:
    EWriteError() : std::runtime_error("Stream write error") {}
};
