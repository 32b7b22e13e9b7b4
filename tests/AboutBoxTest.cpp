// SPDX-License-Identifier: MIT
// The About box: its layout, and that it is modal, centred and closes with
// OK, Enter or the title bar.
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

    void layout_data() {
        QTest::addColumn<QRect>("geometry"); // empty size: sized to its text
        QTest::addColumn<QString>("text");
        QTest::newRow("Panel1") << QRect(8, 8, 281, 161) << QString();
        QTest::newRow("ProgramIcon") << QRect(8, 8, 65, 57) << QString();
        QTest::newRow("ProductName") << QRect(88, 16, 0, 0) << "pLuMeRo";
        QTest::newRow("Version") << QRect(88, 40, 0, 0) << "Version 1.0.0";
        QTest::newRow("Copyright") << QRect(8, 80, 0, 0) << QString();
        QTest::newRow("Comments") << QRect(8, 104, 129, 0) << "Comments No comments";
        QTest::newRow("OKButton") << QRect(111, 180, 75, 25) << "OK";
    }
    void layout() {
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto* control = w.about().findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(control);
        QCOMPARE(control->pos(), geometry.topLeft());
        if (geometry.width() > 0)
            QCOMPARE(control->width(), geometry.width());
        if (geometry.height() > 0)
            QCOMPARE(control->height(), geometry.height());
        if (auto* label = qobject_cast<QLabel*>(control); label && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
            QVERIFY(label->width() >= label->minimumSizeHint().width() || label->wordWrap());
            QVERIFY(label->height() >= label->heightForWidth(label->width()) || !label->wordWrap());
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
            QVERIFY(button->isDefault());
        }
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
        QCOMPARE(w.picture(), WindowFixture::blank());
    }
};

PLUMERO_QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
