// SPDX-License-Identifier: MIT
#pragma once

// Windows only. The decisions of SaveFile.cpp that depend on who owns
// what and who may write where, apart from the calls that ask the system:
// each takes the system's answers as they are given, so that the cases a
// test machine cannot make (another user's link, a folder shared through
// its access control list) are checked with the answers a real system gives.

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace save_rules {

// Who a security identifier names, as far as the save is concerned.
enum class Who {
    Saver,        // the user the save runs as
    Trusted,      // the system itself or its administrators
    CreatorOwner, // a placeholder that only new entries inherit
    Other,        // anyone else
};

// One entry of a folder's access control list.
struct Entry {
    bool allows;   // an allow entry (deny entries only take access away)
    bool inherits; // for entries made in the folder only (INHERIT_ONLY_ACE)
    ACCESS_MASK rights;
    Who who;
};

// Whether a user other than the saver (and the system) may add entries to
// a folder with this access control list: a link planted there may send a
// save elsewhere. No list at all lets everyone do everything.
bool OthersMayAdd(bool hasList, const std::vector<Entry>& list);

// Whether a link (a reparse point that stands for another name: a symbolic
// link, a junction, a mount point) met while resolving a name may be
// followed: always in a folder only the saver and the system may add to;
// in one others may add to, only a link of the saver's or the system's own.
bool MayFollowLink(Who owner, bool folderOthersMayAdd);

// What becomes of an existing file with `links` hard links. A replacement
// would cut the other links off the new contents, so such a file is
// rewritten in place: in a folder others may add to, a link there may have
// been planted to a file elsewhere that the saver may write, and nothing
// tells it from the saver's own, so it is refused. A file of one link is
// replaced through a temporary file, or rewritten in place where the folder
// takes no new file at all.
enum class Way { Replace, RewriteInPlace, Refuse };
Way ForExistingFile(DWORD links, bool folderOthersMayAdd, bool folderTakesNewFiles);

// A leftover of a killed save (a temporary file, a backup) is taken away
// or put back only when it is a plain file of one link, no link itself,
// and, in a folder others may add to, the saver's own: anyone else's file
// of that name may be there to be put in place of the picture.
bool MayTakeLeftover(bool plainFile, DWORD links, Who owner, bool folderOthersMayAdd);

// The names of the files a save to `name` (the last part of a name) in
// `folder` (ending in '\') makes beside it, `kind` being "tmp" for the new
// contents, "bak" for the earlier file while ReplaceFileW moves it, "old"
// for the earlier bytes kept during a rewrite in place: fixed for each name,
// so that every save to it finds what one killed before it left there.
// "~plumero-" and six letters from the name folded to one case, as the
// system compares names: short enough to fit beside any name.
std::wstring LeftoverName(const std::wstring& folder, std::wstring_view name,
                          std::wstring_view kind);

// The attributes the saved file ends with, from the earlier file's and the
// ones the new file has now: hidden, system and not-content-indexed kept;
// archive set, since the contents are new; offline, recall and pinned (the
// state of a file kept in the cloud) left as the system has them for the
// new file. Only attributes SetFileAttributesW takes are in the answer.
DWORD AttributesAfter(DWORD earlier, DWORD now);

} // namespace save_rules
