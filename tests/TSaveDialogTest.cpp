// SPDX-License-Identifier: MIT
// The save dialog's name, the same on every system: a name given without an
// extension gets the default one, a name with a dot in its last part or a
// folder is taken as it is, and the name is kept as it was given (a relative
// one stays relative, read against the working folder by the save as by the
// system). Built for Linux and, under Wine, for Windows.
#include "platform/TSaveDialog.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

class SaveDialogName : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = fs::current_path();
        folder_ = fs::temp_directory_path() / "plumero-dialog-name";
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "folder");
        fs::create_directories(folder_ / "a.b");
        fs::current_path(folder_);
    }
    void TearDown() override {
        TSaveDialog::SetAnswerer({});
        fs::current_path(before_);
        fs::remove_all(folder_);
    }

    // What the dialog keeps when the answer is `answer`, or nothing when it
    // reports no name.
    static std::optional<QByteArray> Confirm(TSaveDialog& dialog,
                                             std::optional<TSaveDialog::Answer> answer) {
        TSaveDialog::SetAnswerer([&](const TSaveDialog&) { return answer; });
        if (!dialog.Execute(nullptr))
            return std::nullopt;
        return dialog.FileName();
    }

    fs::path before_, folder_;
};

TEST_F(SaveDialogName, IsKeptAsGivenWithTheDefaultExtensionAddedWhereItHasNone) {
    const QByteArray sep(1, kSeparator);
    const QByteArray absolute = QString::fromStdWString(folder_.wstring()).toUtf8();
    struct Row {
        QByteArray given, kept;
    };
    // clang-format off
    const Row rows[] = {
        {"picture",                      "picture.bmp"},
        {"picture.png",                  "picture.png"},
        {"picture.",                     "picture."},
        {"folder" + sep + "picture",     "folder" + sep + "picture.bmp"},
        {"a.b" + sep + "picture",        "a.b" + sep + "picture.bmp"},
        {"a.b/picture",                  "a.b/picture.bmp"},
        {"folder",                       "folder"},
        {absolute + sep + "picture",     absolute + sep + "picture.bmp"},
        {"..." + sep + "picture",        "..." + sep + "picture.bmp"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given.toStdString());
        TSaveDialog dialog("Bitmap (*.bmp)", "bmp");
        EXPECT_EQ(Confirm(dialog, TSaveDialog::Answer(row.given)), row.kept);
    }
    // Text is encoded as the system encodes names.
    TSaveDialog dialog("Bitmap (*.bmp)", "bmp");
    EXPECT_EQ(Confirm(dialog, TSaveDialog::Answer(QStringLiteral("folder/r\u00e4v"))),
              "folder" + sep + "r\xc3\xa4v.bmp");
}

TEST_F(SaveDialogName, NoNameKeepsTheOneConfirmedBefore) {
    TSaveDialog dialog("Bitmap (*.bmp)", "bmp");
    ASSERT_EQ(Confirm(dialog, TSaveDialog::Answer(QByteArray("first"))), "first.bmp");
    EXPECT_EQ(Confirm(dialog, std::nullopt), std::nullopt);
    EXPECT_EQ(Confirm(dialog, TSaveDialog::Answer(QByteArray())), std::nullopt);
    EXPECT_EQ(dialog.FileName(), "first.bmp");
}

TEST_F(SaveDialogName, NoDefaultExtensionAddsNone) {
    TSaveDialog dialog("All files (*)", QString());
    EXPECT_EQ(Confirm(dialog, TSaveDialog::Answer(QByteArray("picture"))), "picture");
}

} // namespace
