// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Puts `bytes` into the file `fileName` names, whole or not at all, where the
// system allows it. The name is in the system's bytes (see NativePath.h).
// Each system has its own file (SaveFilePosix.cpp, ...): how a file is
// replaced safely, and what "safely" can promise, is where they differ.
//
// A new file is created; an existing one must be a regular file the user may
// write (anything else is refused and left as it is) and keeps its
// permissions, owner, group and hard links: it is replaced through a
// temporary file beside it where that keeps them, and rewritten in place
// where it cannot. Throws EFCreateError when the file cannot be created,
// reached or replaced, with nothing changed; EWriteError when writing the
// data fails, with the earlier file as it was, unless a rewrite in place
// failed and the earlier bytes could not be put back.
void SaveFile(const QByteArray& fileName, const QByteArray& bytes);
