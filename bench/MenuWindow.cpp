// SPDX-License-Identifier: MIT
// The floor for a Qt program with our window's furniture: a main window of
// our size with the same menu bar, in the same font, over a white area that
// takes the mouse and draws nothing. First frame and memory are measured
// against it (what any window with a menu pays: the font database, the
// menu bar), and so is the CPU a move costs (what Qt pays to deliver it).
// Like ours it has Qt deliver every motion event unmerged, so both handle
// the same events.
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>

namespace {

// Receives the stroke as our drawing area does, and does nothing with it.
class Deaf : public QWidget {
  public:
    Deaf() {
        setFixedSize(536, 313);
        // It takes the keyboard focus when the window becomes active, as
        // our tool buttons do: a window with nothing to focus draws nothing
        // then, and on sway, which shows a new window only once the program
        // has drawn after being told it is active, it would wait 200 ms
        // for a frame that never comes.
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Menu window"));
    window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&Arkiv"));
    file->addAction(QStringLiteral("&Nytt"));
    file->addAction(QStringLiteral("&Spara"));
    file->addSeparator();
    file->addAction(QStringLiteral("&Avsluta"), &window, &QWidget::close);
    window.menuBar()->addMenu(QStringLiteral("Hjälp"))->addAction(QStringLiteral("Om"));
    window.setCentralWidget(new Deaf);
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return application.exec();
}
