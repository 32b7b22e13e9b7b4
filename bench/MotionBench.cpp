// One mouse move, the whole way through the process: from the entry the
// platform plugins deliver through, to the main window with a stroke in
// progress (handler, pixels, repaint request), against the same dispatch
// into the same window whose handler has nothing to do (no stroke). Posted
// work, the repaint included, runs once per 16 moves in both: the event loop
// paints once per batch of input, as input comes faster than frames (a
// 1 kHz mouse against a 60 Hz screen), so a paint is shared by many moves.
#include "InProcess.h"
#include "forms/Forms.h"
#include "platform/TApplication.h"

#include <QCoreApplication>
#include <QPoint>
#include <QWidget>
#include <QWindow>

#include <array>

// As QtTest declares it.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace {

constexpr int kMovesPerPaint = 16;

// Presses the left button at the middle of the client area, then each
// iteration moves a few pixels back and forth from there.
void Drag(benchmark::State& state, bool stroke) {
    const auto forms = CreateForms(TApplication::Current());
    TfrmMain& window = *forms->frmMain;
    DrawingState& drawing = forms->State;
    window.show();
    QCoreApplication::processEvents();
    const QWidget* area = window.findChild<QWidget*>(QStringLiteral("ClientArea"));
    const QPoint at = area->mapTo(&window, QPoint(area->width() / 2, area->height() / 2));
    QWindow* handle = window.windowHandle();
    const QPoint global = window.mapToGlobal(QPoint(0, 0));
    int timestamp = 1;
    const auto send = [&](QPoint p, Qt::MouseButtons buttons, Qt::MouseButton button,
                          QEvent::Type type) {
        qt_handleMouseEvent(handle, p, p + global, buttons, button, type, Qt::NoModifier,
                            timestamp++);
    };
    const std::array<QPoint, 4> path{at + QPoint(3, 1), at + QPoint(6, 0), at + QPoint(3, -1), at};

    send(at, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    drawing.Drawing = stroke; // the reference holds the button with no stroke to draw
    std::size_t i = 0;
    for (auto _ : state) {
        send(path[i++ & 3], Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
        if (i % kMovesPerPaint == 0)
            QCoreApplication::sendPostedEvents();
    }
    send(at, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    QCoreApplication::sendPostedEvents();
}

} // namespace

void MotionMainWindow(benchmark::State& state) { Drag(state, true); }

void MotionEmptyHandler(benchmark::State& state) { Drag(state, false); }
