// SPDX-License-Identifier: MIT
// The program as Project1.cpp starts it, with one difference: the main
// window's strokes go through a canvas that counts the segments before they
// reach the pixels. For the burst row, which needs to know how many motion
// events became segments and when the last one was drawn; the program
// itself reads no arguments or environment to do this.
//
// Answers one line per line on standard input, and leaves at its end:
//   area   -> "X Y WIDTH HEIGHT", the drawing area on the screen
//   count  -> "SEGMENTS LAST_MS", LAST_MS on CLOCK_MONOTONIC
#include "drawing/Canvas.h"
#include "forms/Forms.h"
#include "pixels/PixelCanvas.h"
#include "platform/TApplication.h"

#include <QSocketNotifier>

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

class CountingCanvas : public Canvas {
  public:
    explicit CountingCanvas(Canvas& pixels) : pixels_(pixels) {}

    void MoveTo(int x, int y) override { pixels_.MoveTo(x, y); }
    void LineTo(int x, int y) override {
        pixels_.LineTo(x, y);
        ++segments;
        clock_gettime(CLOCK_MONOTONIC, &last);
    }
    void SetPenColor(TColor color) override { pixels_.SetPenColor(color); }
    void SetPenWidth(int width) override { pixels_.SetPenWidth(width); }

    long segments = 0;
    timespec last{};

  private:
    Canvas& pixels_;
};

} // namespace

int main(int argc, char** argv) {
    TApplication Application(argc, argv);
    const auto forms = CreateForms(Application);
    TfrmMain& frmMain = *forms->frmMain;
    CountingCanvas tap(frmMain.Pixels());
    frmMain.RouteStrokesThrough(&tap);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            Application.quit();
            return;
        }
        pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
             pending.erase(0, end + 1)) {
            const std::string request = pending.substr(0, end);
            if (request == "area") {
                const auto* area = frmMain.findChild<QWidget*>(QStringLiteral("ClientArea"));
                const auto* strip = frmMain.findChild<QWidget*>(QStringLiteral("Panel1"));
                const QPoint at = area->mapToGlobal(QPoint(strip->width(), 0));
                std::printf("%d %d %d %d\n", at.x(), at.y(), area->width() - strip->width(),
                            area->height());
            } else if (request == "count") {
                std::printf("%ld %.6f\n", tap.segments,
                            double(tap.last.tv_sec) * 1e3 + double(tap.last.tv_nsec) / 1e6);
            }
            std::fflush(stdout);
        }
    });

    frmMain.show();
    return Application.exec();
}
