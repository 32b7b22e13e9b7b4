// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Puts `bytes` into the file `fileName` names, whole or not at all, where the
// system allows it. The name is in the system's bytes (see NativePath.h).
// Each system has its own file (posix/SaveFile.cpp, windows/SaveFile.cpp):
// how a file is replaced safely, and what "safely" can promise, is where
// they differ.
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
// through a new file put in place over it where the new file, as the system
// reports it, has all of these, and rewritten in place where it has not (and
// on network file systems, whose servers keep what the client cannot see).
// Before a rewrite in place the earlier picture is kept whole beside the
// file, in a backup, removed once the new picture is whole in the file;
// where no backup can be made (a read-only or append-only folder, no room)
// the save is refused, with the file untouched. A save that is killed, a
// stick pulled out or a disk filling up part way leaves the earlier file or
// the new one whole under the name, or the earlier one whole in the backup,
// where the file system allows it.
//
// Temporary files: the new contents are written beside the name and put
// under it only once whole. Where a file of the save's own must have a name
// of its own in the folder (a temporary file, the backup of a rewrite in
// place, and on Windows the earlier file while ReplaceFileW moves it aside),
// the name is fixed for each name saved to, and every save to a name first
// deals with what a save to it that was killed left under those names: the
// earlier file is put back where the kill left the name empty, or left a
// rewrite in place half done, and the rest is removed. So a kill leaves at
// most those few files, until the next save to the same name. Only a plain
// file of one link is removed, and one is put back only where it is the
// saver's own or the folder is one no one else may add to: anything else
// under such a name is left alone, and the save takes a random name instead.
// Linux: ".plumero-" and six letters (the backup: and ".bmp"); Windows:
// "~plumero-", six letters and ".tmp", ".bak" or ".old".
//
// Throws EFCreateError (naming the file in full) when the file cannot be
// created, reached or replaced, with nothing changed; EWriteError when
// writing the data fails, with the earlier file as it was or, if it could
// not be put back, whole in the backup.
void SaveFile(const QByteArray& fileName, const QByteArray& bytes);
