// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Puts `bytes` into the file `fileName` names, whole or not at all, where the
// system allows it. The name is in the system's bytes (see NativePath.h).
// Each system has its own file (SaveFilePosix.cpp, ...): how a file is
// replaced safely, and what "safely" can promise, is where they differ.
//
// The name means what it means to the system and every other program: it is
// resolved as the system resolves names, never shortened as text first
// (where a name can lead through a symbolic link, ".." after the link is the
// folder above the link's target). A link that another user may have
// planted in a folder shared with others, to send the save somewhere else,
// is not followed: the save is refused.
//
// A new file is created; an existing one must be a regular file the user may
// write (anything else is refused and left as it is) and keeps its
// permissions, access control lists and other attributes, owner, group and
// hard links, and nobody gets more access to it than before: it is replaced
// through a new file put in place over it where that keeps them, and
// rewritten in place where it cannot. A save that is killed or crashes
// leaves the earlier file or the new one, and nothing else of its own, where
// the file system allows it. Throws EFCreateError (naming the file in
// full) when the file cannot be created, reached or replaced, with nothing
// changed; EWriteError when writing the data fails, with the earlier file
// as it was, unless a rewrite in place failed and the earlier bytes could
// not be put back.
void SaveFile(const QByteArray& fileName, const QByteArray& bytes);
