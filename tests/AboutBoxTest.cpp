// The About box: its layout, and that it is modal, centred and closes with
// OK, Enter or the title bar.
#include "QtTestMain.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "platform/PixelCanvas.h"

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

    std::unique_ptr<DrawingState> state;
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<TAboutBox> about;

    // Opens the box through the menu and runs `whileOpen` inside its modal loop.
    int openAbout(std::function<void()> whileOpen) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(about->isVisible());
            whileOpen();
            ran = true;
        });
        QSignalSpy finished(about.get(), &QDialog::finished);
        form->findChild<QAction*>("Om1")->trigger();
        [&] { QVERIFY(ran); }();
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }

  private slots:
    void init() {
        state = std::make_unique<DrawingState>();
        form = std::make_unique<TfrmMain>(*state);
        about = std::make_unique<TAboutBox>();
        AboutBox = about.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() {
        AboutBox = nullptr;
        about.reset();
        form.reset();
    }

    void startsHidden() { QVERIFY(!about->isVisible()); }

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
        auto* w = about->findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(w);
        QCOMPARE(w->pos(), geometry.topLeft());
        if (geometry.width() > 0)
            QCOMPARE(w->width(), geometry.width());
        if (geometry.height() > 0)
            QCOMPARE(w->height(), geometry.height());
        if (auto* label = qobject_cast<QLabel*>(w); label && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
            QVERIFY(label->width() >= label->minimumSizeHint().width() || label->wordWrap());
            QVERIFY(label->height() >= label->heightForWidth(label->width()) || !label->wordWrap());
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            QCOMPARE(button->text(), text);
            QVERIFY(button->isDefault());
        }
    }

    void windowProperties() {
        QCOMPARE(about->windowTitle(), QString("About"));
        QCOMPARE(about->size(), QSize(298, 213));
        QCOMPARE(about->minimumSize(), about->maximumSize());
        const Qt::WindowFlags flags = about->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(!about->findChild<QLabel*>("Copyright")->text().isEmpty());
        QVERIFY(!about->findChild<QLabel*>("ProgramIcon")->pixmap().isNull());
        // Wrapped at its width: two lines.
        auto* comments = about->findChild<QLabel*>("Comments");
        QVERIFY(comments->height() > comments->fontMetrics().height());
    }

    void okClosesWithOneAndTheBoxIsCentredEachTime() {
        const QPoint centre = about->screen()->geometry().center();
        for (int round = 0; round < 2; ++round) {
            QPoint shownAt;
            const int result = openAbout([&] {
                shownAt = about->frameGeometry().center();
                QTest::mouseClick(about->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
            });
            QCOMPARE(result, 1);
            QVERIFY(!about->isVisible());
            QVERIFY((shownAt - centre).manhattanLength() <= 1);
            about->move(0, 0); // moved away: the next showing centres it again
        }
    }

    void enterIsOk() {
        const int result = openAbout([&] { QTest::keyClick(about.get(), Qt::Key_Return); });
        QCOMPARE(result, 1);
    }

    void titleBarCloseHidesIt() {
        const int result = openAbout([&] { about->close(); });
        QCOMPARE(result, 0);
        QVERIFY(!about->isVisible());
    }

    void mainWindowTakesNoInputWhileOpen() {
        openAbout([&] {
            // Through the main window, as the window system delivers input.
            QWindow* window = form->windowHandle();
            const auto at = [&](const char* name, QPoint p) {
                return form->findChild<QWidget*>(name)->mapTo(form.get(), p);
            };
            QTest::mouseClick(window, Qt::LeftButton, {}, at("BitBtn17", {24, 12}));
            QTest::mousePress(window, Qt::LeftButton, {}, at("ClientArea", {100, 100}));
            QTest::mouseMove(window, at("ClientArea", {200, 150}));
            QTest::mouseRelease(window, Qt::LeftButton, {}, at("ClientArea", {200, 150}));
            QTest::mouseClick(about->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        QCOMPARE(state->CurrentColor, clBlack);
        QVERIFY(!state->Drawing);
        QCOMPARE(form->Pixels().Image().pixel(150, 125), qRgb(255, 255, 255));
    }
};

PLUMERO_QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
