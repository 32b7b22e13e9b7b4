// SPDX-License-Identifier: MIT
// The main window driven as a user would: real mouse and key events through
// the application, checked against the canvas and the drawing state.
#include "QtTestMain.h"
#include "support/WindowFixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <stdexcept>

class MainWindowTest : public QObject {
    Q_OBJECT

    WindowFixture w;

    // What the same stroke gives when the rules run straight on a canvas,
    // from the state as it is before the drag.
    QImage Replayed(DrawingState s, const std::vector<QPoint>& path) const {
        PixelCanvas canvas = w.freshCanvas();
        StrokeMouseDown(s, canvas, TMouseButton::mbLeft, path[0].x(), path[0].y());
        for (std::size_t i = 1; i < path.size(); ++i)
            StrokeMouseMove(s, canvas, path[i].x(), path[i].y());
        return CanvasImage(canvas).copy();
    }

  private slots:
    void init() { QVERIFY(w.open()); }
    void cleanup() { w.close(); }

    void geometryAndFlags() {
        QCOMPARE(w.form().windowTitle(), QString("pLuMeRo"));
        QCOMPARE(w.form().frameGeometry().topLeft(), QPoint(193, 107));
        QCOMPARE(w.client()->size(), QSize(536, 313));
        QCOMPARE(w.client()->mapTo(&w.form(), QPoint(0, 0)).y(), w.form().menuBar()->height());
        QCOMPARE(w.form().minimumSize(), w.form().maximumSize()); // cannot be resized
        const Qt::WindowFlags flags = w.form().windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w.picture().pixel(300, 150), qRgb(255, 255, 255));
        QCOMPARE(w.form().font().pointSize(), 8);
    }

    void menuTree() {
        auto* bar = w.find<QMenuBar>("MainMenu1");
        QVERIFY(bar);
        QStringList seen;
        for (QAction* top : bar->actions()) {
            seen << top->menu()->objectName() + "=" + top->text();
            for (QAction* item : top->menu()->actions())
                seen << "  " + item->objectName() + "=" +
                            (item->isSeparator() ? "-" : item->text()) +
                            (item->shortcut().isEmpty() ? "" : " " + item->shortcut().toString());
        }
        QCOMPARE(seen, QStringList({"Avsluta1=&Arkiv", "  Nytt1=&Nytt", "  Spara1=&Spara", "  N1=-",
                                    "  Avsluta2=&Avsluta", "Hjlp1=Hjälp", "  Om1=Om"}));
    }

    void altAOpensArkivAndNWipes() {
        w.drag({{100, 100}, {200, 120}});
        QTest::keyClick(&w.form(), Qt::Key_A, Qt::AltModifier);
        auto* arkiv = w.find<QMenu>("Avsluta1");
        // Waited for with qWaitFor: Qt 6.8's QTRY_ macros narrow a 64-bit
        // count to int in our code, which -Wconversion (an error in CI) flags.
        QVERIFY(QTest::qWaitFor([&] { return arkiv->isVisible(); }));
        QTest::keyClick(arkiv, Qt::Key_N);
        QVERIFY(QTest::qWaitFor([&] { return !arkiv->isVisible(); }));
        QCOMPARE(w.picture(), w.blank());
    }

    void dragDrawsExactPixels() {
        const std::vector<QPoint> path = {{100, 50}, {104, 52}, {160, 90}, {60, 300}};
        w.drag(path);
        QCOMPARE(w.picture(), Replayed(DrawingState(), path));
        QCOMPARE(w.picture().pixel(100, 50), qRgb(0, 0, 0));
        QCOMPARE(w.picture().pixel(103, 51), qRgb(0, 0, 0)); // half-way: the upper pixel
        QVERIFY(!w.state().Drawing);
        QCOMPARE(w.canvas().PenPos(), (TPoint{60, 300}));

        // What is on screen is the canvas.
        const QImage shown = w.shown();
        QCOMPARE(shown.copy(w.drawingArea()), w.picture().copy(w.drawingArea()));
    }

    void dragBeyondTheWindowIsClippedAndSparesTheToolStrip() {
        w.state().ChooseWidth(9);
        const std::vector<QPoint> path = {
            {300, 100}, {301, 100}, {-400, 150}, {300, 900}, {310, 200}};
        const DrawingState before = w.state();
        w.drag(path);
        // The first segment at width 1, the rest at 9.
        QCOMPARE(w.picture(), Replayed(before, path));
        const QImage picture = w.picture();
        QCOMPARE(picture.pixel(60, 117), qRgb(0, 0, 0));
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < w.drawingArea().left(); ++x)
                QCOMPARE(picture.pixel(x, y), qRgb(255, 255, 255));
    }

    void releaseAnywhereEndsTheStrokeForEveryButton_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void releaseAnywhereEndsTheStrokeForEveryButton() {
        QFETCH(Qt::MouseButton, button);
        w.state().ChooseColor(clRed);
        w.press({100, 100}, button);
        w.move({-30, 500}); // outside the window: still ours
        QVERIFY(w.state().Drawing);
        w.release({-30, 500}, button);
        QVERIFY(!w.state().Drawing);
        const QImage after = w.picture();
        w.move({200, 200});
        QCOMPARE(w.picture(), after);
        // Every button draws in the chosen colour.
        QCOMPARE(w.picture().pixel(100, 100), qRgb(255, 0, 0));
    }

    void newWipesPixelsAndKeepsStateAndPen() {
        w.click("BitBtn17"); // red
        w.click("BitBtn26"); // width 9
        w.click("BitBtn22"); // random colour
        w.drag({{100, 100}, {150, 120}, {200, 100}});
        const TPoint pen = w.canvas().PenPos();
        const TColor color = w.canvas().PenColor();
        const std::uint32_t random = w.state().Random.RandomState;

        w.action("Nytt1")->trigger();
        QCOMPARE(w.picture(), w.blank());
        QCOMPARE(w.state().CurrentColor, clRed);
        QCOMPARE(w.state().CurrentWidth, 9);
        QVERIFY(w.state().RandomColorMode);
        QCOMPARE(w.state().Random.RandomState, random);
        QCOMPARE(w.canvas().PenPos(), pen);
        QCOMPARE(w.canvas().PenColor(), color);
        QCOMPARE(w.canvas().PenWidth(), 9);
        const QImage shown = w.shown();
        QCOMPARE(shown.pixel(150, 120), qRgb(255, 255, 255));
    }

    void pictureSurvivesHideShowAndRepaint() {
        w.state().ChooseWidth(5);
        w.drag({{100, 100}, {101, 100}, {300, 250}});
        const QImage drawn = w.picture();
        w.form().showMinimized();
        w.form().hide();
        w.form().showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form()));
        w.form().repaint();
        QCOMPARE(w.picture(), drawn);
        const QImage shown = w.shown();
        QCOMPARE(shown.copy(w.drawingArea()), drawn.copy(w.drawingArea()));
        QCOMPARE(shown.pixel(200, 175), qRgb(0, 0, 0));
    }

    // The window is drawn before it becomes active; becoming active gives the
    // first tool button the focus, which draws it as the default button. The
    // window must not change then: its first picture is the settled one.
    void firstPictureIsTheSettledOne() {
        w.close();
        const auto forms = CreateForms(TApplication::Current());
        TfrmMain& form = *forms->frmMain;
        const QImage first = form.grab().toImage();
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* button = form.findChild<QPushButton*>(QStringLiteral("BitBtn14"));
        QCOMPARE(QApplication::focusWidget(), button); // the keys reach it as before
        QVERIFY(button->isDefault());
        QCOMPARE(form.grab().toImage(), first);
    }

    void exitClosesAtOnce() {
        w.drag({{100, 100}, {200, 200}});
        QVERIFY(w.form().isVisible());
        w.action("Avsluta2")->trigger();
        QVERIFY(!w.form().isVisible());
        QVERIFY(!QApplication::activeModalWidget()); // nothing asked
    }

    void errorTextAddsAFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("letter") << "Stream write error" << "Stream write error.";
        QTest::newRow("path") << "Cannot create file /tmp/a.bmp" << "Cannot create file /tmp/a.bmp.";
        QTest::newRow("slash sorts after .") << "/tmp/" << "/tmp/.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("bang sorts before .") << "Oops!" << "Oops!";
        QTest::newRow("dash sorts before .") << "a -" << "a -";
        QTest::newRow("non-ASCII") << "Räksmörgås" << "Räksmörgås.";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void errorTextAddsAFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::ErrorText(message), shown);
    }

    void errorBoxShowsAndTheLoopGoesOn() {
        // A handler that fails, bound the way the window binds its own.
        QAction failing;
        struct Thrower : QObject {
            void Fail() { throw std::runtime_error("Cannot create file /nowhere/x.bmp"); }
        } thrower;
        Bind(&failing, &QAction::triggered, &thrower, &Thrower::Fail);

        w.drag({{100, 100}, {200, 100}});
        const QImage before = w.picture();
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle(), text = box->text(), icon = box->icon();
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        failing.trigger();
        QCOMPARE(title, QString("pLuMeRo"));
        QCOMPARE(text, QString("Cannot create file /nowhere/x.bmp."));
        QCOMPARE(icon, QMessageBox::Critical);

        // The window, its picture and the state are as they were, and it still draws.
        QCOMPARE(w.picture(), before);
        QVERIFY(w.form().isVisible());
        w.drag({{100, 200}, {200, 200}});
        QCOMPARE(w.picture().pixel(150, 200), qRgb(0, 0, 0));
    }
};

PLUMERO_QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
