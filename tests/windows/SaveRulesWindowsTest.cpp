// SPDX-License-Identifier: MIT
// The save's decisions about owners and access control lists, given the
// answers a real Windows system gives: Wine shows every file as its user's
// and derives access control lists from Unix permissions, so another user's
// link in C:\Users\Public, or a folder shared through its list, cannot be
// made under it. The calls that ask the system are run under Wine by the
// other save tests.
#include "files/windows/SaveRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace save_rules;

// What the folders users save to answer: C:\Users\Public and
// C:\ProgramData let every user add files, a user's own folders only the
// user and the system.
TEST(SaveRules, WhoElseMayAddToAFolderComesFromItsList) {
    const Entry systemFull{true, false, FILE_ALL_ACCESS, Who::Trusted};
    const Entry adminsFull{true, false, FILE_ALL_ACCESS, Who::Trusted};
    const Entry saverFull{true, false, FILE_ALL_ACCESS, Who::Saver};
    const Entry creatorOwner{true, true, GENERIC_ALL, Who::CreatorOwner};
    const Entry usersRead{true, false, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, Who::Other};
    const Entry usersAddFile{true, false, FILE_ADD_FILE | SYNCHRONIZE, Who::Other};
    const Entry usersAddFolder{true, false, FILE_ADD_SUBDIRECTORY, Who::Other};
    const Entry everyoneModifyInherited{true, true, GENERIC_WRITE, Who::Other};
    const Entry everyoneDeniedWrite{false, false, FILE_GENERIC_WRITE, Who::Other};
    const Entry othersChangeList{true, false, WRITE_DAC, Who::Other};
    struct Row {
        const char* folder;
        bool hasList;
        std::vector<Entry> list;
        bool othersMayAdd;
    };
    // clang-format off
    const Row rows[] = {
        {"C:\\Users\\me\\Pictures",   true,  {systemFull, adminsFull, saverFull},                    false},
        {"C:\\Users\\Public",         true,  {systemFull, adminsFull, usersRead, usersAddFile},      true},
        {"C:\\ProgramData",           true,  {systemFull, adminsFull, creatorOwner, usersRead,
                                              usersAddFile, usersAddFolder},                         true},
        {"only new entries' rights",  true,  {saverFull, everyoneModifyInherited},                   false},
        {"a deny takes nothing away", true,  {everyoneDeniedWrite, usersAddFile},                    true},
        {"others may change the list",true,  {saverFull, othersChangeList},                          true},
        {"no list at all",            false, {},                                                     true},
        {"an empty list",             true,  {},                                                     false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(OthersMayAdd(row.hasList, row.list), row.othersMayAdd);
    }
}

TEST(SaveRules, ALinkIsFollowedInASharedFolderOnlyWhenItIsTheSaversOrTheSystems) {
    for (const bool shared : {false, true})
        for (const Who owner : {Who::Saver, Who::Trusted, Who::Other, Who::CreatorOwner}) {
            SCOPED_TRACE(shared);
            SCOPED_TRACE(int(owner));
            EXPECT_EQ(MayFollowLink(owner, shared),
                      !shared || owner == Who::Saver || owner == Who::Trusted);
        }
}

TEST(SaveRules, AFileOfManyLinksIsRewrittenInPlaceOnlyOutsideASharedFolder) {
    EXPECT_EQ(ForExistingFile(1, false, true), Way::Replace);
    EXPECT_EQ(ForExistingFile(1, true, true), Way::Replace);
    EXPECT_EQ(ForExistingFile(1, false, false), Way::RewriteInPlace);
    EXPECT_EQ(ForExistingFile(2, false, true), Way::RewriteInPlace);
    EXPECT_EQ(ForExistingFile(2, true, true), Way::Refuse);
    EXPECT_EQ(ForExistingFile(3, true, false), Way::Refuse);
}

TEST(SaveRules, OnlyTheSaversOwnLeftoversAreTakenInASharedFolder) {
    EXPECT_TRUE(MayTakeLeftover(true, 1, Who::Saver, true));
    EXPECT_TRUE(MayTakeLeftover(true, 1, Who::Other, false));
    EXPECT_FALSE(MayTakeLeftover(true, 1, Who::Other, true));
    EXPECT_FALSE(MayTakeLeftover(true, 2, Who::Saver, false)) << "a link to someone's file";
    EXPECT_FALSE(MayTakeLeftover(false, 1, Who::Saver, false)) << "a link or a folder";
}

TEST(SaveRules, AttributesKeepWhatTheUserSetAndLeaveTheCloudsToTheSystem) {
    constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN, kSystem = FILE_ATTRIBUTE_SYSTEM,
                    kNotIndexed = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                    kArchive = FILE_ATTRIBUTE_ARCHIVE, kOffline = FILE_ATTRIBUTE_OFFLINE,
                    kPinned = 0x00080000 /* FILE_ATTRIBUTE_PINNED, not in MinGW's headers */,
                    kRecall = 0x00400000 /* FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS */;
    // The earlier file's mask, as ReplaceFileW puts it back, gives no
    // offline, pinned or recall state to new local contents.
    EXPECT_EQ(AttributesAfter(kHidden | kSystem | kNotIndexed, 0),
              kHidden | kSystem | kNotIndexed | kArchive);
    EXPECT_EQ(AttributesAfter(0, 0), kArchive) << "backups must see new contents";
    EXPECT_EQ(AttributesAfter(kOffline | kPinned | kRecall | kArchive, 0), kArchive);
    EXPECT_EQ(AttributesAfter(kHidden, kOffline), kHidden | kOffline | kArchive)
        << "what the system set on the new file stays";
}

TEST(SaveRules, LeftoverNamesAreFixedForANameInAnyCaseAndDifferForOthers) {
    const std::wstring folder = L"C:\\p\\";
    const std::wstring tmp = LeftoverName(folder, L"Bild.bmp", L"tmp");
    EXPECT_EQ(tmp, LeftoverName(folder, L"BILD.BMP", L"tmp"));
    EXPECT_TRUE(tmp.starts_with(L"C:\\p\\~plumero-") && tmp.ends_with(L".tmp"));
    EXPECT_EQ(tmp.size(), folder.size() + 19);
    std::set<std::wstring> names;
    for (const wchar_t* name : {L"a.bmp", L"b.bmp", L"ab.bmp", L"ba.bmp", L"\u00e5.bmp"})
        names.insert(LeftoverName(folder, name, L"tmp"));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(LeftoverName(folder, L"a.bmp", L"bak").substr(0, 19),
              LeftoverName(folder, L"a.bmp", L"tmp").substr(0, 19));
}

} // namespace
