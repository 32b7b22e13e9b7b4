// SPDX-License-Identifier: MIT
// The About box: what it shows, and that it is modal, centred and closes
// with OK, Enter or the title bar.
#include "QtTestMain.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

class AboutBoxTest : public QObject {
    Q_OBJECT

    WindowFixture w;

    // Opens the box through the menu and runs `whileOpen` inside its modal loop.
    int openAbout(std::function<void()> whileOpen) {
        bool ran = false;
        WindowFixture::whenShown(&w.about(), [&] {
            whileOpen();
            ran = true;
        });
        QSignalSpy finished(&w.about(), &QDialog::finished);
        w.choose("Om1");
        [&] { QVERIFY(ran); }();
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }

  private slots:
    void init() { QVERIFY(w.open()); }
    void cleanup() { w.close(); }

    void startsHidden() { QVERIFY(!w.about().isVisible()); }

    // What a user reads in the box: each text whole, inside its frame and
    // clear of the others; the name and version beside the picture, the
    // copyright and comments under it, and OK under the frame, centred.
    void contentsShowWholeAndApart() {
        TAboutBox& box = w.about();
        const auto control = [&](const char* name) { return box.findChild<QWidget*>(name); };
        QWidget* panel = control("Panel1");
        QVERIFY(panel);
        const char* inPanel[] = {"ProgramIcon", "ProductName", "Version", "Copyright", "Comments"};
        for (const char* name : inPanel) {
            QWidget* c = control(name);
            QVERIFY2(c && c->parentWidget() == panel, name);
            QVERIFY2(panel->contentsRect().contains(c->geometry()), name);
            for (const char* other : inPanel)
                QVERIFY2(name == other || !c->geometry().intersects(control(other)->geometry()),
                         qPrintable(QString("%1 covers %2").arg(name, other)));
            if (auto* label = qobject_cast<QLabel*>(c); label && !label->text().isEmpty()) {
                if (label->wordWrap())
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()), name);
                else
                    QVERIFY2(label->size().expandedTo(label->sizeHint()) == label->size(), name);
            }
        }
        QVERIFY(box.rect().contains(panel->geometry()));

        const QRect icon = control("ProgramIcon")->geometry();
        for (const char* beside : {"ProductName", "Version"})
            QVERIFY2(control(beside)->x() > icon.right() && control(beside)->y() < icon.bottom(),
                     beside);
        QVERIFY(control("ProductName")->geometry().bottom() < control("Version")->y());
        for (const char* under : {"Copyright", "Comments"})
            QVERIFY2(control(under)->y() > icon.bottom(), under);
        QVERIFY(control("Copyright")->geometry().bottom() < control("Comments")->y());

        auto* ok = box.findChild<QPushButton*>("OKButton");
        QVERIFY(ok && box.rect().contains(ok->geometry()));
        QVERIFY(ok->y() > panel->geometry().bottom());
        QVERIFY(qAbs(ok->geometry().center().x() - box.rect().center().x()) <= 1);
        QVERIFY(ok->isDefault());

        QCOMPARE(box.findChild<QLabel*>("ProductName")->text(), QString("pLuMeRo"));
        QCOMPARE(box.findChild<QLabel*>("Version")->text(), QString("Version 1.0.0"));
        QCOMPARE(box.findChild<QLabel*>("Comments")->text(), QString("Comments No comments"));
        QCOMPARE(ok->text(), QString("OK"));
    }

    void windowProperties() {
        QCOMPARE(w.about().windowTitle(), QString("About"));
        QCOMPARE(w.about().size(), QSize(298, 213));
        QCOMPARE(w.about().minimumSize(), w.about().maximumSize());
        const Qt::WindowFlags flags = w.about().windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(!w.about().findChild<QLabel*>("Copyright")->text().isEmpty());
        QVERIFY(!w.about().findChild<QLabel*>("ProgramIcon")->pixmap().isNull());
        // Wrapped at its width: two lines.
        auto* comments = w.about().findChild<QLabel*>("Comments");
        QVERIFY(comments->height() > comments->fontMetrics().height());
    }

    void okClosesWithOneAndTheBoxIsCentredEachTime() {
        const QPoint centre = w.about().screen()->geometry().center();
        for (int round = 0; round < 2; ++round) {
            QPoint shownAt;
            const int result = openAbout([&] {
                shownAt = w.about().frameGeometry().center();
                // Moved away, and the window system told: the next showing
                // centres it again.
                w.about().move(0, 0);
                QCoreApplication::processEvents();
                QTest::mouseClick(w.about().findChild<QPushButton*>("OKButton"), Qt::LeftButton);
            });
            QCOMPARE(result, 1);
            QVERIFY(!w.about().isVisible());
            QVERIFY((shownAt - centre).manhattanLength() <= 1);
        }
    }

    void enterIsOk() {
        const int result = openAbout([&] { QTest::keyClick(&w.about(), Qt::Key_Return); });
        QCOMPARE(result, 1);
    }

    void titleBarCloseHidesIt() {
        const int result = openAbout([&] { w.about().close(); });
        QCOMPARE(result, 0);
        QVERIFY(!w.about().isVisible());
    }

    void mainWindowTakesNoInputWhileOpen() {
        openAbout([&] {
            // Through the main window, as the window system delivers input.
            w.click("BitBtn17");
            w.drag({{100, 100}, {200, 150}});
            QTest::mouseClick(w.about().findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        QCOMPARE(w.state().CurrentColor, clBlack);
        QVERIFY(!w.state().Drawing);
        QCOMPARE(w.picture(), w.blank());
    }
};

PLUMERO_QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
