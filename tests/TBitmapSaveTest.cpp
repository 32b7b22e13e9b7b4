#include "platform/BmpWriter.h"
#include "platform/FileErrors.h"
#include "platform/TBitmap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

TBitmap Picture() {
    TBitmap picture(24);
    picture.SetWidth(40);
    picture.SetHeight(30);
    return picture;
}

// What was there before the save: longer than the new file, so a file
// rewritten in place and cut short would still show it.
const QByteArray kEarlier = QByteArray("an earlier picture\n").repeated(400);

// A folder under /tmp that the unprivileged user can enter, with helpers to
// lay out files and take stock of everything in it.
class SaveToFile : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(tmp_.path()).constData(), 0755), 0);
        root_ = QDir(tmp_.path()).canonicalPath();
    }
    void TearDown() override {
        // Folders made read-only for a test must be writable again to be removed.
        QDirIterator it(root_, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ::chmod(QFile::encodeName(it.next()).constData(), 0755);
    }

    QString Path(const QString& name) const { return root_ + '/' + name; }

    void Write(const QString& name, const QByteArray& bytes, mode_t mode = 0644) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        Chmod(name, mode);
    }
    void MakeFolder(const QString& name) const { ASSERT_TRUE(QDir(root_).mkpath(name)); }
    void Link(const QString& name, const QString& target) const {
        ASSERT_TRUE(QFile::link(target, Path(name))) << name.toStdString();
    }
    void Chmod(const QString& name, mode_t mode) const {
        ASSERT_EQ(::chmod(QFile::encodeName(Path(name)).constData(), mode), 0)
            << name.toStdString();
    }
    // Makes a file or folder the unprivileged user's own, when that user is
    // someone else.
    void GiveAway(const QString& name) const {
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(QFile::encodeName(Path(name)).constData(), kNobody, kNobody), 0);
        }
    }

    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
    }
    mode_t Mode(const QString& name) const {
        struct stat st {};
        return ::lstat(QFile::encodeName(Path(name)).constData(), &st) == 0 ? st.st_mode & 07777
                                                                            : 0;
    }
    // Every entry under the folder, links with their targets and files with
    // their permissions: a leftover temporary file or a replaced link shows.
    QStringList Contents() const {
        QStringList out;
        QDirIterator it(root_,
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString name = info.filePath().mid(root_.size() + 1);
            out << (info.isSymLink() ? name + " -> " + info.symLinkTarget()
                                     : name + " " + QString::number(Mode(name), 8));
        }
        out.sort();
        return out;
    }

    QTemporaryDir tmp_{"/tmp/plumero-save-XXXXXX"};
    QString root_;
};

TEST_F(SaveToFile, WritesANewFileOrReplacesAnEarlierOneWhole) {
    const TBitmap picture = Picture();
    const QByteArray want = EncodeBmp(picture.Image(), 24);
    Write("earlier.bmp", kEarlier);
    picture.SaveToFile(Path("earlier.bmp"));
    picture.SaveToFile(Path("new.bmp"));
    EXPECT_EQ(Read("earlier.bmp"), want);
    EXPECT_EQ(Read("new.bmp"), want);
    EXPECT_EQ(Contents(), QStringList({"earlier.bmp 644", "new.bmp 644"}));
}

TEST_F(SaveToFile, KeepsTheEarlierFilesPermissions) {
    const mode_t oldMask = ::umask(022);
    const struct {
        mode_t before; // 0: no earlier file
        mode_t after;
    } cases[] = {
        {0, 0644},
        {0640, 0640},
        {0604, 0604},
        {0755, 0755},
        // Without write permission only root gets this far; it must not add
        // the permission it ignores.
        {0444, 0444},
        {0060, 0060},
    };
    for (const auto& c : cases) {
        if ((c.before & 0200) == 0 && c.before != 0 && ::geteuid() != 0)
            continue; // refused for anyone but root; covered by the failure cases
        const QString name = QString("picture-%1.bmp").arg(c.before, 0, 8);
        if (c.before != 0)
            Write(name, kEarlier, c.before);
        Picture().SaveToFile(Path(name));
        EXPECT_EQ(Mode(name), c.after) << name.toStdString();
    }
    ::umask(oldMask);
}

TEST_F(SaveToFile, WritesThroughSymbolicLinksAndKeepsThem) {
    MakeFolder("pictures");
    Write("pictures/a.bmp", kEarlier, 0640);
    Write("pictures/b.bmp", kEarlier, 0604);
    Write("pictures/d.bmp", kEarlier, 0600);
    const struct {
        const char* what;
        QString link;    // saved to
        QString written; // the file that must get the picture
    } cases[] = {
        {"a relative link", "relative.bmp", "pictures/a.bmp"},
        {"an absolute link", "absolute.bmp", "pictures/b.bmp"},
        {"a link to a link", "chain.bmp", "pictures/d.bmp"},
        {"a link to a file yet to be made", "dangling.bmp", "pictures/c.bmp"},
    };
    Link("relative.bmp", "pictures/a.bmp");
    Link("absolute.bmp", Path("pictures/b.bmp"));
    Link("hop.bmp", "pictures/d.bmp");
    Link("chain.bmp", "hop.bmp");
    Link("dangling.bmp", "pictures/c.bmp");
    const QStringList before = Contents();

    const TBitmap picture = Picture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picture.SaveToFile(Path(c.link));
        EXPECT_EQ(Read(c.written), EncodeBmp(picture.Image(), 24));
    }
    // Every link and every permission as it was; the one new file beside them.
    QStringList after = Contents();
    EXPECT_EQ(after.removeIf([](const QString& e) { return e.startsWith("pictures/c.bmp "); }), 1);
    EXPECT_EQ(after, before);
}

// How a save ended, as seen from outside the child that made it.
struct Outcome {
    char kind; // 'C' EFCreateError, 'W' EWriteError, 'S' saved, 'X' child could not run
    std::string message;
};

struct ChildSettings {
    bool unprivileged = false; // as nobody when running as root
    rlim_t fileSizeLimit = RLIM_INFINITY;
    QString workingFolder; // for relative names

    static ChildSettings Unprivileged() { return {true, RLIM_INFINITY, {}}; }
    static ChildSettings FileSizeLimit(rlim_t limit) { return {false, limit, {}}; }
    static ChildSettings WorkingIn(const QString& folder) { return {false, RLIM_INFINITY, folder}; }
};

// Saves in a forked child: it can give up root, lower its file size limit or
// change folder without touching this process.
Outcome SaveInChild(const TBitmap& picture, const QString& fileName,
                    const ChildSettings& settings) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {'X', "pipe failed"};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {'X', std::string("fork failed: ") + std::strerror(errno)};
    if (pid == 0) {
        ::close(pipeFds[0]);
        const auto report = [&](char kind, const std::string& text) {
            const std::string line = kind + text;
            [[maybe_unused]] const auto written = ::write(pipeFds[1], line.data(), line.size());
            ::_exit(0);
        };
        if (settings.unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            report('X', std::string("cannot become nobody: ") + std::strerror(errno));
        if (settings.fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{settings.fileSizeLimit, settings.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                report('X', "setrlimit failed");
        }
        if (!settings.workingFolder.isEmpty() && !QDir::setCurrent(settings.workingFolder))
            report('X', "cannot enter the working folder");
        try {
            picture.SaveToFile(fileName);
            report('S', "");
        } catch (const EFCreateError& e) {
            report('C', e.what());
        } catch (const EWriteError& e) {
            report('W', e.what());
        } catch (const std::exception& e) {
            report('X', std::string("unexpected exception: ") + e.what());
        }
    }
    ::close(pipeFds[1]);
    std::string line;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (line.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {'X', "the child died without a word, status " + std::to_string(status)};
    return {line[0], line.substr(1)};
}

// Each case names the file to save to and what the save must end in.
struct FailureCase {
    const char* what;
    QString name;      // as given to SaveToFile
    QString shownName; // the file the message must name, under the test folder
    ChildSettings settings;
    char kind; // as in Outcome
};

class SaveToFileFails : public SaveToFile {
  protected:
    // Contents() with the bytes of every file.
    QByteArray Snapshot() const {
        QByteArray out;
        for (const QString& entry : Contents()) {
            const QString name = entry.section(' ', 0, 0);
            out += entry.toUtf8() + '\n';
            if (QFileInfo(Path(name)).isFile() && !QFileInfo(Path(name)).isSymLink())
                out += Read(name) + '\n';
        }
        return out;
    }
    // Runs the save; afterwards every file must be byte for byte as it was,
    // with nothing added. False when the child could not become unprivileged.
    bool Expect(const FailureCase& c) {
        SCOPED_TRACE(c.what);
        const QByteArray before = Snapshot();
        const Outcome outcome = SaveInChild(Picture(), c.name, c.settings);
        if (outcome.kind == 'X' && c.settings.unprivileged) {
            skipReason_ = outcome.message;
            return false;
        }
        const std::string message = c.kind == 'C'
                                        ? "Cannot create file " + Path(c.shownName).toStdString()
                                    : c.kind == 'W' ? "Stream write error"
                                                    : "";
        EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
        EXPECT_EQ(outcome.message, message);
        EXPECT_EQ(Snapshot(), before);
        return true;
    }
    std::string skipReason_;
};

TEST_F(SaveToFileFails, ForNamesThatCannotBeCreated) {
    Write("picture.bmp", kEarlier);
    MakeFolder("album");
    Write("album/old.bmp", kEarlier);
    Link("loop-a.bmp", "loop-b.bmp");
    Link("loop-b.bmp", "loop-a.bmp");
    Link("lost.bmp", "gone/picture.bmp");
    const FailureCase cases[] = {
        // The message names the file in full, though the user gave it relative.
        {"a missing folder", "gone/picture.bmp", "gone/picture.bmp",
         ChildSettings::WorkingIn(root_), 'C'},
        {"a missing folder, named outside ASCII", Path("tôt/été.bmp"), "tôt/été.bmp", {}, 'C'},
        {"a folder", Path("album"), "album", {}, 'C'},
        {"a loop of links", Path("loop-a.bmp"), "loop-a.bmp", {}, 'C'},
        {"a link into a missing folder", Path("lost.bmp"), "lost.bmp", {}, 'C'},
    };
    for (const FailureCase& c : cases)
        Expect(c);
}

// Run as an unprivileged user: root may write anything, so as root these
// would test nothing.
TEST_F(SaveToFileFails, ForFilesAndFoldersTheUserMayNotWrite) {
    // A folder the user may write in, holding a file they may not.
    MakeFolder("mine");
    Write("mine/picture.bmp", kEarlier, 0444);
    Link("mine/link.bmp", "picture.bmp");
    // A file the user may write in place, in a folder they may not write in.
    MakeFolder("locked");
    Write("locked/picture.bmp", kEarlier, 0644);
    for (const char* name :
         {"mine", "mine/picture.bmp", "mine/link.bmp", "locked", "locked/picture.bmp"})
        GiveAway(name);
    Chmod("locked", 0555);

    const ChildSettings unprivileged = ChildSettings::Unprivileged();
    const FailureCase cases[] = {
        {"a read-only file", Path("mine/picture.bmp"), "mine/picture.bmp", unprivileged, 'C'},
        {"a link to a read-only file", Path("mine/link.bmp"), "mine/link.bmp", unprivileged, 'C'},
        {"a folder without write access", Path("locked/picture.bmp"), "locked/picture.bmp",
         unprivileged, 'C'},
    };
    for (const FailureCase& c : cases)
        if (!Expect(c))
            GTEST_SKIP() << "cannot run unprivileged: " << skipReason_;
}

TEST_F(SaveToFileFails, WhenTheFileSizeLimitCutsTheWriteShort) {
    Write("picture.bmp", kEarlier);
    const TBitmap picture = Picture();
    const QByteArray want = EncodeBmp(picture.Image(), 24);
    const rlim_t full = rlim_t(want.size());
    for (const rlim_t limit : {rlim_t(0), rlim_t(54), full - 1}) {
        const FailureCase c{"a write cut short", Path("picture.bmp"), "",
                            ChildSettings::FileSizeLimit(limit), 'W'};
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        Expect(c);
    }
    // The same limit with room for the whole file: the failures above were the limit's doing.
    const Outcome outcome =
        SaveInChild(picture, Path("picture.bmp"), ChildSettings::FileSizeLimit(full));
    EXPECT_EQ(outcome.kind, 'S') << outcome.message;
    EXPECT_EQ(Read("picture.bmp"), want);
}

} // namespace
