// SPDX-License-Identifier: MIT
// Saving through the real menu item, with the real file dialog answered by
// the test as a person would: typing a name and pressing Enter.
#include "QtTestMain.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <functional>
#include <memory>

namespace {

// Answers the modal windows that come up, in order, from inside their loops.
class Answers {
  public:
    using Step = std::function<void(QWidget* modal)>;
    explicit Answers(std::vector<Step> steps) : steps_(std::move(steps)) { arm(); }
    bool done() const { return next_ == steps_.size(); }

  private:
    void arm() {
        QTimer::singleShot(5, &context_, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != last_ && next_ < steps_.size()) {
                last_ = modal;
                steps_[next_++](modal);
            }
            // Fail the test rather than hang it when a window stays open.
            if (deadline_.hasExpired()) {
                if (modal)
                    modal->close();
                return;
            }
            if (!done() || (modal && modal == last_))
                arm();
        });
    }
    QObject context_; // its timers end with it
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QWidget* last_ = nullptr;
    QDeadlineTimer deadline_{60000}; // generous: a busy machine is slow to show a window
};

// `picked`: the name chosen among the files (selectFile); otherwise typed into
// the name field in full, as a person would, nothing left selected among the files.
Answers::Step Type(QString name, QString* offered = nullptr, bool picked = false) {
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY2(dialog, "expected the file dialog");
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The files as the dialog shows them: a list or a detailed view,
        // which share one selection (the detailed one on Qt 6.8 here).
        QAbstractItemView* files = dialog->findChild<QAbstractItemView*>("listView");
        if (!files->isVisible())
            files = dialog->findChild<QAbstractItemView*>("treeView");
        if (offered)
            *offered = QDir(dialog->directory()).filePath(edit->text());
        if (picked) {
            // As a click among the files does, the name goes to the name
            // field: selectFile() leaves the field alone while it has the
            // focus, which it may or may not have yet.
            files->setFocus();
            dialog->selectFile(name);
            // Not QTRY_COMPARE: Qt 6.8's narrows a 64-bit count to int here.
            const QString wanted = QFileInfo(name).fileName();
            QVERIFY2(QTest::qWaitFor([&] { return edit->text() == wanted; }),
                     qPrintable("the name field holds " + edit->text()));
        } else {
            files->clearSelection();
            edit->setText(name);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Confirms what the dialog offers, as it stands.
Answers::Step Accept(QString* offered) {
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY2(dialog, "expected the file dialog");
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        *offered = QDir(dialog->directory()).filePath(edit->text());
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

Answers::Step Cancel() {
    return [](QWidget* modal) {
        QVERIFY(qobject_cast<QFileDialog*>(modal));
        QTest::keyClick(modal, Qt::Key_Escape);
    };
}

Answers::Step ErrorBox(QString* text) {
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY2(box, "expected the error box");
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
    };
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files named by the system's bytes, which QFile would take as text.
QByteArray ReadNative(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

bool WriteNative(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

QList<QByteArray> Entries(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.append(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Empties a folder by the entries' bytes: QTemporaryDir would decode a name
// that is not UTF-8 and miss its file.
void RemoveContents(const QByteArray& folder) {
    for (const QByteArray& name : Entries(folder)) {
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ::chmod(path.constData(), 0755);
            RemoveContents(path);
            ::rmdir(path.constData());
        } else {
            ::unlink(path.constData());
        }
    }
}

quint32 U32(const QByteArray& b, int at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}

} // namespace

class SaveTest : public QObject {
    Q_OBJECT

    WindowFixture w;
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->filePath(name); }

    void save(std::vector<Answers::Step> steps) {
        Answers answers(std::move(steps));
        w.choose("Spara1");
        QVERIFY(answers.done());
    }

    void drawSomething() {
        w.state().ChooseColor(clRed);
        w.state().ChooseWidth(5);
        w.drag({{60, 20}, {61, 20}, {500, 300}});
    }

    static bool Unprivileged() { return geteuid() != 0; }

  private slots:
    void init() {
        QVERIFY(w.open());
        dir = std::make_unique<QTemporaryDir>();
        drawSomething();
    }
    void cleanup() {
        w.close();
        RemoveContents(QFile::encodeName(dir->path()));
        dir.reset();
    }

    void cancelWritesNothing() {
        save({Cancel()});
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    void savesWhatTheClientAreaShows() {
        save({Type(path("picture"))}); // no extension typed
        const QByteArray bytes = Read(path("picture.bmp"));
        QVERIFY(!bytes.isEmpty());
        QVERIFY(QDir(dir->path()).entryList(QDir::Files) == QStringList{"picture.bmp"});

        // The header as the display's depth asks (32 bits here), byte for byte.
        const int bpp = 32, rowBytes = 536 * 4;
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(U32(bytes, 2), quint32(54 + rowBytes * 313));
        QCOMPARE(U32(bytes, 6), 0u);
        QCOMPARE(U32(bytes, 10), 54u);
        QCOMPARE(U32(bytes, 14), 40u);
        QCOMPARE(U32(bytes, 18), 536u);
        QCOMPARE(U32(bytes, 22), 313u);
        QCOMPARE(U32(bytes, 26), quint32(1 | bpp << 16));
        QCOMPARE(U32(bytes, 30), 0u); // uncompressed
        QCOMPARE(U32(bytes, 34), quint32(rowBytes * 313));

        // The drawing area is the canvas, pixel for pixel; the left 49 columns are the tool strip.
        const QImage saved = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), QSize(536, 313));
        const QImage canvas = w.picture();
        QCOMPARE(saved.copy(49, 0, 487, 313), canvas.copy(49, 0, 487, 313));
        QCOMPARE(saved.pixel(300, 172), qRgb(255, 0, 0));
        QCOMPARE(saved.copy(0, 0, 49, 313), w.shown().copy(0, 0, 49, 313));
        QCOMPARE(saved.pixel(24, 3 * 24 + 12), qRgb(255, 0, 0)); // the red swatch
    }

    void replacesAnExistingFileAndOffersTheNameAgain() {
        QFile old(path("old.bmp"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier picture");
        old.close();
        save({Type(path("old.bmp"))}); // no question before replacing
        QCOMPARE(QImage(path("old.bmp")).size(), QSize(536, 313));

        QString offered;
        save({Type(path("second.bmp"), &offered)});
        QCOMPARE(offered, path("old.bmp"));
        QVERIFY(QFile::exists(path("second.bmp")));
    }

    void namesOutsideUtf8KeepTheirBytes() {
        // The dialog shows such names with U+FFFD and hands them back so; the
        // file saved to must still be the one on disk. It cannot show the
        // inside of such a folder, but a path through one can be typed.
        const QByteArray top = QFile::encodeName(dir->path());
        const QByteArray folder = top + "/caf\xe9", file = top + "/\xff.bmp";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(WriteNative(file, "an earlier picture"));

        save({Type(QFile::decodeName(file), nullptr, true)}); // picked from the list
        QCOMPARE(ReadNative(file).left(2), QByteArray("BM"));
        save({Type(QFile::decodeName(folder) + "/new")}); // typed in the name field
        QCOMPARE(ReadNative(folder + "/new.bmp").left(2), QByteArray("BM"));
        QVERIFY(::unlink((folder + "/new.bmp").constData()) == 0);
        QString offered;
        save({Accept(&offered)}); // the name last chosen, offered again
        QCOMPARE(offered, QFile::decodeName(folder + "/new.bmp"));
        QCOMPARE(Entries(folder), QList<QByteArray>({"new.bmp"}));
        QCOMPARE(Entries(top), QList<QByteArray>({"caf\xe9", "\xff.bmp"}));
    }

    void aNameThroughALinkMeansWhatTheSystemMeans() {
        // "link/.." is the folder above the one the link leads to, as the
        // system and every other program read it; the name is never
        // shortened as text before the system resolves it.
        QVERIFY(QDir(dir->path()).mkpath("a/b"));
        QVERIFY(::symlink("a/b", QFile::encodeName(path("link")).constData()) == 0);
        save({Type(path("link/../x.bmp"))});
        QVERIFY(QFile::exists(path("a/x.bmp")));
        QVERIFY(!QFile::exists(path("x.bmp")));

        // A name given relative to the working folder is put after it, and
        // that is all; the error names it so.
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
        const QString absolute = QDir::currentPath() + "/link/../gone/x.bmp";
        TSaveDialog::SetAnswerer([](const TSaveDialog&) {
            return TSaveDialog::Answer(QByteArray("link/../gone/x.bmp"));
        });
        QString text;
        save({ErrorBox(&text)});
        TSaveDialog::SetAnswerer({});
        QDir::setCurrent(working);
        QCOMPARE(text, "Cannot create file " + absolute + ".");
        QCOMPARE(Entries(QFile::encodeName(dir->path())), QList<QByteArray>({"a", "link"}));
        QCOMPARE(Entries(QFile::encodeName(path("a"))), QList<QByteArray>({"b", "x.bmp"}));
    }

    void failuresShowTheErrorAndKeepEverything_data() {
        QTest::addColumn<QString>("name");    // relative to the temporary folder
        QTest::addColumn<QString>("message"); // %1: the full path
        QTest::addColumn<bool>("asUser");     // needs permission bits to matter
        QTest::addColumn<int>("sizeLimit");   // RLIMIT_FSIZE, 0 for none
        // clang-format off
        QTest::newRow("missing folder") << "no/such/folder/a.bmp" << "Cannot create file %1." << false << 0;
        QTest::newRow("name is a folder") << "sub" << "Cannot create file %1." << false << 0;
        QTest::newRow("a name ending in '.', the full stop after it") << "no/folder/p." << "Cannot create file %1." << false << 0;
        QTest::newRow("file-size limit") << "old.bmp" << "Stream write error." << false << 4096;
        QTest::newRow("read-only file") << "readonly.bmp" << "Cannot create file %1." << true << 0;
        QTest::newRow("new name in a folder without write access") << "locked/new.bmp" << "Cannot create file %1." << true << 0;
        // clang-format on
    }
    void failuresShowTheErrorAndKeepEverything() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, asUser);
        QFETCH(int, sizeLimit);
        if (asUser && !Unprivileged())
            QSKIP("permission bits do not bind root; the unprivileged run covers this");

        QVERIFY(QDir(dir->path()).mkpath("sub"));
        QVERIFY(QDir(dir->path()).mkpath("locked"));
        for (const char* file : {"old.bmp", "readonly.bmp", "locked/a.bmp"}) {
            QFile f(path(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("earlier ") + file);
        }
        QFile::setPermissions(path("readonly.bmp"), QFile::ReadOwner);
        QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner);
        const QStringList before = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden);
        const QByteArray earlier = Read(path(name));
        const QImage picture = w.picture();
        const std::uint32_t random = w.state().Random.RandomState;

        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        if (sizeLimit) {
            rlimit limited = saved;
            limited.rlim_cur = rlim_t(sizeLimit);
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        QString text;
        if (QFileInfo(path(name)).isDir() || name.endsWith('.')) {
            // Typed into the real dialog, a folder's name opens the folder
            // and a name ending in '.' gets ".bmp"; a script can still
            // confirm either.
            TSaveDialog::SetAnswerer([&](const TSaveDialog&) { return path(name); });
            save({ErrorBox(&text)});
            TSaveDialog::SetAnswerer({});
        } else {
            save({Type(path(name)), ErrorBox(&text)});
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        QFile::setPermissions(path("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(text, message.arg(QFileInfo(path(name)).absoluteFilePath()));
        QCOMPARE(Read(path(name)), earlier);
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
        QCOMPARE(QDir(path("locked")).entryList(QDir::Files), QStringList{"a.bmp"});
        QCOMPARE(w.picture(), picture);
        QCOMPARE(w.state().CurrentColor, clRed);
        QCOMPARE(w.state().Random.RandomState, random);
        QVERIFY(w.form().isVisible());
    }
};

PLUMERO_QTEST_MAIN(SaveTest)
#include "SaveTest.moc"
