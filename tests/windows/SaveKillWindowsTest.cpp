// SPDX-License-Identifier: MIT
// Saves killed part way and saves that meet other programs, under Wine: a
// save killed at any moment leaves the earlier picture or the new one whole
// under the name (or, killed between the two renames of ReplaceFileW, the
// earlier one under the backup name), and the next save to the name leaves
// nothing else behind; a scanner holding the new file, or a viewer holding
// the earlier one, for a moment is waited for, and for longer leaves the
// earlier file whole.
#include "files/FileErrors.h"
#include "files/SaveFile.h"
#include "files/windows/SaveRules.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <windows.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

QByteArray Utf8(const fs::path& path) { return QString::fromStdWString(path.wstring()).toUtf8(); }

using scratch::Read;
using scratch::Write;

class SaveRaces : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = scratch::FreshFolder("plumero-race-"); }
    void TearDown() override { fs::remove_all(folder_); }

    std::set<std::wstring> Listing() const { return scratch::Names(folder_); }

    fs::path folder_;
};

// save_child, beside this program.
std::wstring ChildProgram() {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, length)).parent_path() / L"save_child.exe";
}

// A save of `size` bytes of `byte` to `file` in a process of its own, killed
// `killAfter` after it starts (never, when negative). Returns how long the
// save ran, and whether it was killed before it ended.
struct ChildRun {
    Clock::duration took;
    bool killed;
};

ChildRun SaveInChild(const fs::path& file, char byte, qsizetype size, Clock::duration killAfter) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE ready = ::CreateEventW(&inherit, TRUE, FALSE, nullptr);
    std::wstring command = L"\"" + ChildProgram() + L"\" \"" + file.wstring() + L"\" " +
                           std::to_wstring(int(byte)) + L" " + std::to_wstring(size) + L" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(ready));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process));
    const HANDLE both[] = {ready, process.hProcess};
    // Waits for the child to say it starts saving (or to end first).
    ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
    const Clock::time_point start = Clock::now();
    bool killed = false;
    if (killAfter >= Clock::duration::zero()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(killAfter).count();
        if (::WaitForSingleObject(process.hProcess, DWORD(ms)) == WAIT_TIMEOUT) {
            killed = ::TerminateProcess(process.hProcess, 9) != 0;
        }
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    const Clock::duration took = Clock::now() - start;
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    if (!killed) {
        EXPECT_EQ(code, 0u) << "the save failed"; // a macro with an if of its own
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(ready);
    return {took, killed};
}

// Kills at moments spread over a whole save, of a new file and of a
// replacement: each leaves one picture whole, and the next save to the name
// leaves nothing but its file. The moments are spread over the time a save
// took here, so that they fall before, during and after each step however
// fast the machine is; what each kill left is counted, and the kills must
// have left at least one leftover for the next save to take away.
TEST_F(SaveRaces, AKilledSaveLeavesAWholePictureAndTheNextSaveClearsUp) {
    constexpr qsizetype kSize = 8 << 20;
    const fs::path file = folder_ / L"bild.bmp";
    const std::string earlier(kSize / 2, 'E'), next(kSize, 'N'), after(100, 'A');
    const std::wstring backup =
        save_rules::LeftoverName(folder_.wstring() + L"\\", L"bild.bmp", L"bak");
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
        const auto reset = [&] {
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            if (replacing)
                Write(file, earlier);
        };
        reset();
        const Clock::duration whole = SaveInChild(file, 'N', kSize, Clock::duration(-1)).took;
        std::map<std::string, int> outcomes;
        constexpr int kKills = 16;
        for (int i = 0; i < kKills; ++i) {
            reset();
            const ChildRun run = SaveInChild(file, 'N', kSize, whole * i / (kKills - 1));
            const std::set<std::wstring> left = Listing();
            std::string outcome;
            if (!fs::exists(file) && replacing) {
                // Killed between ReplaceFileW's two renames.
                ASSERT_EQ(Read(backup), earlier) << "the name is empty, and no backup holds it";
                outcome = "earlier under the backup name";
            } else if (!fs::exists(file)) {
                outcome = "no file yet";
            } else {
                const std::string now = Read(file);
                ASSERT_TRUE(now == next || (replacing && now == earlier))
                    << "kill " << i << " left " << now.size() << " bytes under the name";
                outcome = now == next ? "new" : "earlier";
            }
            if (left.size() > (fs::exists(file) ? 1u : 0u))
                outcome += ", with a leftover";
            if (!run.killed)
                outcome += ", not killed";
            ++outcomes[outcome];

            SaveFile(Utf8(file), QByteArray::fromStdString(after));
            EXPECT_EQ(Read(file), after);
            EXPECT_EQ(Listing(), std::set<std::wstring>{L"bild.bmp"}) << "after kill " << i;
        }
        int leftovers = 0;
        for (const auto& [outcome, count] : outcomes) {
            std::printf("%s: %s: %d of %d kills (a whole save took %lld ms)\n",
                        replacing ? "replace" : "new", outcome.c_str(), count, kKills,
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()));
            leftovers += outcome.find("leftover") != std::string::npos ? count : 0;
        }
        EXPECT_GT(leftovers, 0) << "no kill fell inside the save";
    }
}

// ReplaceFileW killed between its two renames: the earlier picture under
// the backup name, the new one under the temporary name, the name empty.
// The next save puts the earlier one back before it replaces it.
TEST_F(SaveRaces, TheNextSavePutsBackWhatAKillBetweenTheRenamesLeft) {
    const fs::path file = folder_ / L"bild.bmp";
    const std::wstring folder = folder_.wstring() + L"\\";
    Write(save_rules::LeftoverName(folder, L"BILD.bmp", L"bak"), "earlier");
    Write(save_rules::LeftoverName(folder, L"BILD.bmp", L"tmp"), "new");
    SaveFile(Utf8(file), "newest");
    EXPECT_EQ(Read(file), "newest");
    EXPECT_EQ(Listing(), std::set<std::wstring>{L"bild.bmp"});
}

// Another program opening a file for a while, as a virus scanner, an
// indexer or a sync client opens a new file as it is written, and a viewer
// the picture it shows.
class Holder {
  public:
    // Holds `file` with `share`, once it can open it, for `hold`.
    Holder(fs::path file, DWORD share, std::chrono::milliseconds hold)
        : thread_([this, file, share, hold] {
              while (!stop_) {
                  const HANDLE opened = ::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr,
                                                      OPEN_EXISTING, 0, nullptr);
                  if (opened == INVALID_HANDLE_VALUE)
                      continue;
                  held_ = true;
                  std::this_thread::sleep_for(hold);
                  ::CloseHandle(opened);
                  return;
              }
          }) {}
    ~Holder() { Join(); }
    void Join() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool Held() const { return held_; }
    void WaitHeld() const {
        while (!held_)
            std::this_thread::yield();
    }

  private:
    std::atomic<bool> stop_{false}, held_{false};
    std::thread thread_;
};

// The scanner opens the new file while it is written, sharing reading and
// writing but not its removal or renaming, as scanners do; the viewer
// opens the picture sharing reading only. A scanner that comes too late
// for one save (the file renamed before it looked) is tried again with the
// next.
TEST_F(SaveRaces, AProgramHoldingAFileForAMomentIsWaitedForAndForLongerKeepsTheEarlierFile) {
    const fs::path file = folder_ / L"bild.bmp";
    const fs::path temporary =
        save_rules::LeftoverName(folder_.wstring() + L"\\", L"bild.bmp", L"tmp");
    const std::string earlier(300000, 'E');
    const QByteArray next(16 << 20, 'N');
    struct Row {
        const char* who;
        bool viewer;
        std::chrono::milliseconds hold;
        bool saved;
    };
    using std::chrono::milliseconds;
    // clang-format off
    const Row rows[] = {
        {"a scanner for a moment",  false, milliseconds(300),  true},
        {"a scanner for longer",    false, milliseconds(4000), false},
        {"a viewer for a moment",   true,  milliseconds(300),  true},
        {"a viewer for longer",     true,  milliseconds(4000), false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.who);
        bool held = false;
        for (int attempt = 0; attempt < 10 && !held; ++attempt) {
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            Write(file, earlier);
            Holder holder(row.viewer ? file : temporary,
                          row.viewer ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE,
                          row.hold);
            if (row.viewer)
                holder.WaitHeld();
            bool saved = true;
            try {
                SaveFile(Utf8(file), next);
            } catch (const EFCreateError&) {
                saved = false;
            }
            holder.Join();
            held = holder.Held();
            if (!held)
                continue;
            EXPECT_EQ(saved, row.saved);
            EXPECT_EQ(Read(file), saved ? next.toStdString() : earlier);
            // The next save, with nothing in its way, leaves nothing else.
            SaveFile(Utf8(file), next);
            EXPECT_EQ(Read(file), next.toStdString());
            EXPECT_EQ(Listing(), std::set<std::wstring>{L"bild.bmp"});
        }
        EXPECT_TRUE(held) << "the file was never held";
    }
}

} // namespace
