// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

#include <map>
#include <string>
#include <sys/types.h>

// Everything under a folder as the system has it, to be compared before and
// after a save: names are bytes, relative to the folder ("a/b" for b in a).
struct FolderEntry {
    mode_t mode; // type and permission bits
    uid_t uid;
    gid_t gid;
    nlink_t nlink;
    dev_t rdev;
    ino_t ino;
    QByteArray data;       // a file's bytes, a link's target
    QByteArray attributes; // extended attributes, ACLs among them (see ListFolder)
    bool operator==(const FolderEntry&) const = default;
};
using FolderListing = std::map<QByteArray, FolderEntry>;

// Lists `folder` folder by folder, so that no path is too long, opening only
// regular files, so that nothing waits on a FIFO. `attributes`: also read
// the extended attributes of files and folders, one "name=hex value" line
// each, but for the system's own labels (security.*), which a new file gets
// from the system. Throws std::runtime_error, naming the step, if the
// system refuses one.
FolderListing ListFolder(const QByteArray& folder, bool attributes);

// Empties the folder `folder` holds open (O_PATH will do), all but the entry
// `keep`, making folders writable to empty them. Goes on past what it cannot
// remove; returns the first failure, or "" when it is empty.
std::string RemoveContents(int folder, const char* keep = nullptr);

// The first `most` bytes of `bytes`, others than printable ASCII as \xNN.
std::string Printable(const QByteArray& bytes, qsizetype most = 200);
