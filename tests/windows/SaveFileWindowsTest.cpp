// SPDX-License-Identifier: MIT
// Saving in Windows terms: names outside ASCII reach the disk as they were
// chosen, an existing file is replaced whole with its attributes and links
// kept, and what cannot be a file of that name (a read-only file, a folder,
// a device, a pipe, a missing folder, a name too long, a stream of another
// file) is refused with "Cannot create file" and nothing changed. Run under
// Wine by the windows preset; the failure of a write part way is driven from
// outside (replay_windows_test.py), which can limit the file size.
#include "files/FileErrors.h"
#include "files/NativePath.h"
#include "files/SaveFile.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <set>
#include <string>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

QByteArray Utf8(const std::wstring& name) { return QString::fromStdWString(name).toUtf8(); }

using scratch::Read;
using scratch::Write;

class SaveFileWindows : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = scratch::FreshFolder("plumero-save-"); }
    void TearDown() override {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(folder_);
    }

    fs::path At(const std::wstring& name) const { return folder_ / name; }
    std::set<std::wstring> Listing() const { return scratch::Names(folder_); }

    fs::path folder_;
};

const QByteArray kPicture("BM new picture bytes", 20);

TEST_F(SaveFileWindows, NamesOutsideAsciiSaveToExactlyThatName) {
    for (const std::wstring name : {L"ritning \u00e5\u00e4\u00f6.bmp", L"\u7d75\u753b.bmp",
                                    L"\u03b6\u03c9\u03b3\u03c1\u03b1\u03c6\u03b9\u03ac.bmp"}) {
        SaveFile(Utf8(At(name).wstring()), kPicture);
        EXPECT_EQ(Read(At(name)), kPicture.toStdString());
    }
    EXPECT_EQ(Listing(),
              (std::set<std::wstring>{L"ritning \u00e5\u00e4\u00f6.bmp", L"\u7d75\u753b.bmp",
                                      L"\u03b6\u03c9\u03b3\u03c1\u03b1\u03c6\u03b9\u03ac.bmp"}));
}

TEST_F(SaveFileWindows, ReplacesAFileWholeKeepingItsAttributes) {
    const fs::path file = At(L"picture.bmp");
    Write(file, std::string(100000, 'x'));
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const DWORD before = ::GetFileAttributesW(file.c_str());

    SaveFile(Utf8(file.wstring()), kPicture);

    EXPECT_EQ(Read(file), kPicture.toStdString());
    EXPECT_EQ(::GetFileAttributesW(file.c_str()), before);
    EXPECT_EQ(Listing(), std::set<std::wstring>{L"picture.bmp"}) << "a temporary file was left";
}

TEST_F(SaveFileWindows, AFileWithOtherHardLinksKeepsThem) {
    const fs::path file = At(L"picture.bmp"), link = At(L"link.bmp");
    Write(file, "earlier contents, longer than the new ones");
    ASSERT_TRUE(::CreateHardLinkW(link.c_str(), file.c_str(), nullptr));

    SaveFile(Utf8(file.wstring()), kPicture);

    EXPECT_EQ(Read(file), kPicture.toStdString());
    EXPECT_EQ(Read(link), kPicture.toStdString());
    EXPECT_EQ(Listing(), (std::set<std::wstring>{L"picture.bmp", L"link.bmp"}));
}

TEST_F(SaveFileWindows, ARelativeNameSavesInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    SaveFile(Utf8(L"d\u00e4r.bmp"), kPicture);
    fs::current_path(before);
    EXPECT_EQ(Read(At(L"d\u00e4r.bmp")), kPicture.toStdString());
}

// What cannot be a file of that name: the error names it in full, and the
// folder is as it was, byte for byte.
TEST_F(SaveFileWindows, WhatCannotBeAFileIsRefusedAndLeftAlone) {
    const fs::path readOnly = At(L"read-only.bmp");
    Write(readOnly, "kept");
    ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(At(L"folder.bmp"));
    const std::wstring longName(300, L'n');

    const std::wstring cases[] = {
        readOnly.wstring(),
        At(L"folder.bmp").wstring(),
        At(L"folder.bmp").wstring() + L"\\",
        At(L"no such folder").wstring() + L"\\picture.bmp",
        At(longName + L".bmp").wstring(),
        At(L"CON").wstring(),
        At(L"nul.bmp").wstring(),
        At(L"COM1.txt").wstring(),
        At(L"lpt1 .bmp").wstring(),
        At(L"com\u00b9.bmp").wstring(),
        At(L"CONOUT$").wstring(),
        At(L"read-only.bmp:stream").wstring(),
        L"\\\\.\\NUL",
        L"NUL",
        L"\\\\localhost\\pipe\\picture.bmp",
        L"//server/PIPE/picture.bmp",
    };
    const std::set<std::wstring> listed = Listing();
    for (const std::wstring& name : cases) {
        SCOPED_TRACE(QString::fromStdWString(name).toStdString());
        const QByteArray utf8 = Utf8(name);
        try {
            SaveFile(utf8, kPicture);
            ADD_FAILURE() << "saved";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot create file " + AbsoluteNativePath(utf8).toStdString());
        }
        EXPECT_EQ(Listing(), listed);
        EXPECT_EQ(Read(readOnly), "kept");
    }
}

TEST_F(SaveFileWindows, BytesThatAreNoNameAreRefused) {
    for (const QByteArray& name : {QByteArray(), QByteArray("a\xff.bmp"), QByteArray("a\0b", 3)})
        EXPECT_THROW(SaveFile(name, kPicture), EFCreateError);
    EXPECT_TRUE(Listing().empty());
}

TEST(NativePathWindows, AbsoluteNamesAreTheSystemsFullNamesWithTheLastPartAsGiven) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, folder), 0u);
    std::wstring here(folder);
    if (!here.ends_with(L'\\'))
        here += L'\\';
    EXPECT_EQ(AbsoluteNativePath(Utf8(L"bild.bmp")), Utf8(here + L"bild.bmp"));
    EXPECT_EQ(AbsoluteNativePath(Utf8(L"C:/a/./b/../nul.bmp")), Utf8(L"C:\\a\\nul.bmp"));
    EXPECT_EQ(AbsoluteNativePath(Utf8(L"C:\\a\\\u00e5\u00e4\u00f6.bmp")),
              Utf8(L"C:\\a\\\u00e5\u00e4\u00f6.bmp"));
    EXPECT_EQ(EncodeNativeName(QStringLiteral("C:/a/b\u00e5.bmp")), Utf8(L"C:\\a\\b\u00e5.bmp"));
}

} // namespace
