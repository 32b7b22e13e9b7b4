// The main window driven as a user would: real mouse and key events through
// the application, checked against the canvas and the drawing state.
#include "QtTestMain.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "platform/PixelCanvas.h"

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

    std::unique_ptr<DrawingState> state;
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<TAboutBox> about;

    QWidget* client() const { return form->findChild<QWidget*>("ClientArea"); }
    const QImage& pixels() const { return form->Pixels().Image(); }

    // What the same stroke gives when the rules run straight on a canvas,
    // from the state as it is before the drag.
    static QImage Replayed(DrawingState s, const std::vector<QPoint>& path) {
        PixelCanvas canvas(536, 313, {49, 0, 536, 313});
        StrokeMouseDown(s, canvas, TMouseButton::mbLeft, path[0].x(), path[0].y());
        for (std::size_t i = 1; i < path.size(); ++i)
            StrokeMouseMove(s, canvas, path[i].x(), path[i].y());
        return canvas.Image();
    }

    // Mouse events enter through the window, as the window system's do, so
    // the press's implicit grab decides who gets the moves and the release.
    QWindow* window() const { return form->windowHandle(); }
    QPoint at(QPoint client) const { return this->client()->mapTo(form.get(), client); }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(window(), b, {}, at(p)); }
    void move(QPoint p) { QTest::mouseMove(window(), at(p)); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(window(), b, {}, at(p));
    }
    void drag(const std::vector<QPoint>& path, Qt::MouseButton button = Qt::LeftButton) {
        press(path.front(), button);
        for (std::size_t i = 1; i < path.size(); ++i)
            move(path[i]);
        release(path.back(), button);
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

    void geometryAndFlags() {
        QCOMPARE(form->windowTitle(), QString("pLuMeRo"));
        QCOMPARE(form->frameGeometry().topLeft(), QPoint(193, 107));
        QCOMPARE(client()->size(), QSize(536, 313));
        QCOMPARE(client()->mapTo(form.get(), QPoint(0, 0)).y(), form->menuBar()->height());
        QCOMPARE(form->minimumSize(), form->maximumSize()); // cannot be resized
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(pixels().pixel(300, 150), qRgb(255, 255, 255));
        QCOMPARE(form->font().pointSize(), 8);
    }

    void menuTree() {
        auto* bar = form->findChild<QMenuBar*>("MainMenu1");
        QVERIFY(bar);
        QStringList seen;
        for (QAction* top : bar->actions()) {
            seen << top->menu()->objectName() + "=" + top->text();
            for (QAction* item : top->menu()->actions())
                seen << "  " + item->objectName() + "=" + (item->isSeparator() ? "-" : item->text()) +
                            (item->shortcut().isEmpty() ? "" : " " + item->shortcut().toString());
        }
        QCOMPARE(seen, QStringList({"Avsluta1=&Arkiv", "  Nytt1=&Nytt", "  Spara1=&Spara", "  N1=-",
                                    "  Avsluta2=&Avsluta", "Hjlp1=Hjälp", "  Om1=Om"}));
    }

    void altAOpensArkivAndNWipes() {
        drag({{100, 100}, {200, 120}});
        QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);
        auto* arkiv = form->findChild<QMenu*>("Avsluta1");
        QTRY_VERIFY(arkiv->isVisible());
        QTest::keyClick(arkiv, Qt::Key_N);
        QTRY_VERIFY(!arkiv->isVisible());
        QCOMPARE(pixels(), PixelCanvas(536, 313, {49, 0, 536, 313}).Image());
    }

    void dragDrawsExactPixels() {
        const std::vector<QPoint> path = {{100, 50}, {104, 52}, {160, 90}, {60, 300}};
        drag(path);
        QCOMPARE(pixels(), Replayed(DrawingState(), path));
        QCOMPARE(pixels().pixel(100, 50), qRgb(0, 0, 0));
        QCOMPARE(pixels().pixel(103, 51), qRgb(0, 0, 0)); // half-way: the upper pixel
        QVERIFY(!state->Drawing);
        QCOMPARE(form->Pixels().PenPos(), QPoint(60, 300));

        // What is on screen is the canvas.
        const QImage shown = client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(49, 0, 487, 313), pixels().copy(49, 0, 487, 313));
    }

    void dragBeyondTheWindowIsClippedAndSparesTheToolStrip() {
        state->ChooseWidth(9);
        const std::vector<QPoint> path = {{300, 100}, {301, 100}, {-400, 150}, {300, 900}, {310, 200}};
        const DrawingState before = *state;
        drag(path);
        QCOMPARE(pixels(), Replayed(before, path)); // the first segment at width 1, the rest at 9
        QCOMPARE(pixels().pixel(60, 117), qRgb(0, 0, 0));
        for (int y = 0; y < 313; ++y)
            for (int x = 0; x < 49; ++x)
                QCOMPARE(pixels().pixel(x, y), qRgb(255, 255, 255));
    }

    void releaseAnywhereEndsTheStrokeForEveryButton_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void releaseAnywhereEndsTheStrokeForEveryButton() {
        QFETCH(Qt::MouseButton, button);
        state->ChooseColor(clRed);
        press({100, 100}, button);
        move({-30, 500}); // outside the window: still ours
        QVERIFY(state->Drawing);
        release({-30, 500}, button);
        QVERIFY(!state->Drawing);
        const QImage after = pixels();
        move({200, 200});
        QCOMPARE(pixels(), after);
        QCOMPARE(pixels().pixel(100, 100), qRgb(255, 0, 0)); // every button draws in the chosen colour
    }

    void newWipesPixelsAndKeepsStateAndPen() {
        form->findChild<QPushButton*>("BitBtn17")->click(); // red
        form->findChild<QPushButton*>("BitBtn26")->click(); // width 9
        form->findChild<QPushButton*>("BitBtn22")->click(); // random colour
        drag({{100, 100}, {150, 120}, {200, 100}});
        const QPoint pen = form->Pixels().PenPos();
        const TColor color = form->Pixels().PenColor();
        const std::uint32_t random = state->Random.RandomState;

        form->findChild<QAction*>("Nytt1")->trigger();
        QCOMPARE(pixels(), PixelCanvas(536, 313, {49, 0, 536, 313}).Image());
        QCOMPARE(state->CurrentColor, clRed);
        QCOMPARE(state->CurrentWidth, 9);
        QVERIFY(state->RandomColorMode);
        QCOMPARE(state->Random.RandomState, random);
        QCOMPARE(form->Pixels().PenPos(), pen);
        QCOMPARE(form->Pixels().PenColor(), color);
        QCOMPARE(form->Pixels().PenWidth(), 9);
        const QImage shown = client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.pixel(150, 120), qRgb(255, 255, 255));
    }

    void pictureSurvivesHideShowAndRepaint() {
        state->ChooseWidth(5);
        drag({{100, 100}, {101, 100}, {300, 250}});
        const QImage drawn = pixels();
        form->showMinimized();
        form->hide();
        form->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->repaint();
        QCOMPARE(pixels(), drawn);
        const QImage shown = client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(49, 0, 487, 313), drawn.copy(49, 0, 487, 313));
        QCOMPARE(shown.pixel(200, 175), qRgb(0, 0, 0));
    }

    void exitClosesAtOnce() {
        drag({{100, 100}, {200, 200}});
        QVERIFY(form->isVisible());
        form->findChild<QAction*>("Avsluta2")->trigger();
        QVERIFY(!form->isVisible());
        QVERIFY(!QApplication::activeModalWidget()); // nothing asked
    }

    void errorTextAddsAFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Stream write error" << "Stream write error.";
        QTest::newRow("path") << "Cannot create file /tmp/a.bmp" << "Cannot create file /tmp/a.bmp.";
        QTest::newRow("slash sorts after .") << "/tmp/" << "/tmp/.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("bang sorts before .") << "Oops!" << "Oops!";
        QTest::newRow("dash sorts before .") << "a -" << "a -";
        QTest::newRow("non-ASCII") << "Räksmörgås" << "Räksmörgås.";
        QTest::newRow("empty") << "" << "";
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

        drag({{100, 100}, {200, 100}});
        const QImage before = pixels();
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
        QCOMPARE(pixels(), before);
        QVERIFY(form->isVisible());
        drag({{100, 200}, {200, 200}});
        QCOMPARE(pixels().pixel(150, 200), qRgb(0, 0, 0));
    }
};

PLUMERO_QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
