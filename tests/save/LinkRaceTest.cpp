// SPDX-License-Identifier: MIT
// Root saving in a shared folder while another user swaps links in and out
// of it as fast as it can.
#include "SaveFixture.h"

#include "files/FileErrors.h"
#include "files/SaveFile.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>

namespace savetest {
namespace {

// Another user (nobody) swaps the name saved to, and a folder in it, for
// links out of the sticky folder and back, as fast as it can, while root
// saves there again and again: each save either saves inside the folder or
// is refused, and nothing outside the folder changes.
TEST_F(SaveToFile, AnotherUserSwappingLinksInDuringSaves) {
    if (!Root())
        GTEST_SKIP() << "another user to race against takes root";
    constexpr int kSaves = 1000;
    const QByteArray folder = base_ + "/race";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    Layout l(folder);
    l.File("victim.bmp", kEarlier, 0644, Who::Me);
    l.Dir("victims", 0755, Who::Me);
    l.Dir("shared", 01777, Who::Me);
    const auto outside = [&] {
        Listing all = Take(folder);
        std::erase_if(all, [](const auto& entry) { return entry.first.startsWith("shared"); });
        return all;
    };
    const Listing before = outside();

    struct Shared {
        std::atomic<bool> stop;
        std::atomic<long> swaps;
    };
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared{{false}, {0}};
    const pid_t racer = ::fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        if (!BecomeNobody() || ::chdir((folder + "/shared").constData()) != 0 ||
            ::mkdir("sub", 0755) != 0)
            ::_exit(1);
        const auto file = [](const char* name) {
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            return fd >= 0 && ::write(fd, "racer", 5) == 5 && ::close(fd) == 0;
        };
        if (!file("p.bmp"))
            ::_exit(1);
        for (long n = 0; !shared->stop; ++n) {
            // The picture's name: a link out (to a file, or dangling into a
            // folder of root's), then a file again.
            ::unlink(".l");
            if (::symlink(n % 2 ? "../victim.bmp" : "../victims/made.bmp", ".l") != 0 ||
                ::rename(".l", "p.bmp") != 0 || !file(".f") || ::rename(".f", "p.bmp") != 0)
                ::_exit(2);
            // The folder "sub": a link out, then the folder again.
            ::unlink(".s");
            if (::symlink("..", ".s") != 0 ||
                ::renameat2(AT_FDCWD, ".s", AT_FDCWD, "sub", RENAME_EXCHANGE) != 0 ||
                ::renameat2(AT_FDCWD, ".s", AT_FDCWD, "sub", RENAME_EXCHANGE) != 0)
                ::_exit(3);
            ++shared->swaps;
        }
        ::_exit(0);
    }
    const auto started = std::chrono::steady_clock::now();
    while (shared->swaps == 0 &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
        ::sched_yield();
    int saved = 0, refused = 0, writeErrors = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kSaves; ++i) {
        try {
            SaveFile(folder + (i % 2 ? "/shared/p.bmp" : "/shared/sub/victim.bmp"), kPicture);
            ++saved;
        } catch (const EFCreateError&) {
            ++refused;
        } catch (const EWriteError&) {
            ++writeErrors;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    shared->stop = true;
    int status = 0;
    ASSERT_EQ(::waitpid(racer, &status, 0), racer);
    const long swaps = shared->swaps;
    ::munmap(memory, sizeof(Shared));
    std::cout << "  " << kSaves << " saves in " << seconds << " s: " << saved << " saved, "
              << refused << " refused; the other user swapped links in " << swaps << " times\n";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the racer failed: " << status;
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(writeErrors, 0);
    const Listing after = outside();
    std::string changed;
    for (const auto& [name, entry] : after)
        if (!before.count(name) || !(before.at(name) == entry))
            changed += Printable(name) + ' ';
    for (const auto& [name, entry] : before)
        if (!after.count(name))
            changed += Printable(name) + " (gone) ";
    EXPECT_EQ(changed, "");
}

} // namespace
} // namespace savetest
