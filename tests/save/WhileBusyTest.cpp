// SPDX-License-Identifier: MIT
// A save that sits in the kernel (a network folder whose server went quiet,
// a stalled stick) must not freeze the window: stood in for here by a save
// that waits until the test lets it go, while the test, from inside the
// wait, repaints, clicks, drags and asks the window to close.
#include "platform/WhileBusy.h"
#include "QtTestMain.h"
#include "support/WindowFixture.h"

#include <QCursor>
#include <QTimer>

#include <future>
#include <stdexcept>

namespace {

// Counts the paint events a widget gets.
class Paints : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class WhileBusyTest : public QObject {
    Q_OBJECT
    WindowFixture w;

  private slots:
    void init() { QVERIFY(w.open()); }
    void cleanup() { w.close(); }

    void theWindowRepaintsShowsBusyAndRefusesInputUntilTheSaveReturns() {
        const QImage before = w.picture();
        std::promise<void> letGo;
        std::future<void> stuck = letGo.get_future();
        bool busy = false, repainted = false, stillOpen = false;
        QImage during;
        QTimer::singleShot(0, [&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            busy = cursor && cursor->shape() == Qt::WaitCursor;
            Paints paints;
            w.client()->installEventFilter(&paints);
            w.client()->update();
            repainted = QTest::qWaitFor([&] { return paints.count > 0; }, 10000);
            w.client()->removeEventFilter(&paints);
            w.drag({{100, 100}, {200, 120}});
            w.form().close();
            QCoreApplication::processEvents();
            during = w.picture();
            stillOpen = w.form().isVisible();
            letGo.set_value();
        });
        WhileBusy([&] { stuck.wait(); });

        QVERIFY(busy);
        QVERIFY(repainted);
        QCOMPARE(during, before); // the drag was refused, not kept for later
        QVERIFY(stillOpen);
        QCoreApplication::processEvents();
        QCOMPARE(w.picture(), before);
        QVERIFY(!QGuiApplication::overrideCursor());
        // Once it has returned, the window takes input again, and can close.
        w.drag({{100, 100}, {200, 120}});
        QVERIFY(w.picture() != before);
        QVERIFY(w.form().close());
    }

    void whatTheSaveThrowsIsThrownWhenItReturns() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 WhileBusy([] { throw std::runtime_error("Stream write error"); }));
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

PLUMERO_QTEST_MAIN(WhileBusyTest)
#include "WhileBusyTest.moc"
