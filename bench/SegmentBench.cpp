// SPDX-License-Identifier: MIT
// Our line rule against QPainter on the same random 10-pixel segments, on an
// image the size of the window's client area.
#include "InProcess.h"
#include "pixels/LineRaster.h"
#include "pixels/PixelCanvas.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 536, kHeight = 313;
constexpr TRect kArea{49, 0, kWidth, kHeight};

struct Segment {
    int x0, y0, x1, y1;
};

const std::vector<Segment>& Segments() {
    static const std::vector<Segment> segments = [] {
        std::mt19937 gen(1234);
        std::uniform_int_distribution<int> x(kArea.Left + 10, kArea.Right - 11);
        std::uniform_int_distribution<int> y(10, kHeight - 11);
        std::uniform_real_distribution<double> angle(0, 2 * M_PI);
        std::vector<Segment> out(4096);
        for (Segment& s : out) {
            const double a = angle(gen);
            s.x0 = x(gen), s.y0 = y(gen);
            s.x1 = s.x0 + int(std::lround(10 * std::cos(a)));
            s.y1 = s.y0 + int(std::lround(10 * std::sin(a)));
        }
        return out;
    }();
    return segments;
}

} // namespace

void SegmentsOurs(benchmark::State& state) {
    PixelCanvas canvas(kWidth, kHeight, kArea);
    canvas.SetPenWidth(int(state.range(0)));
    canvas.SetPenColor(clBlue);
    const auto& segments = Segments();
    std::size_t i = 0;
    for (auto _ : state) {
        const Segment& s = segments[i++ & 4095];
        canvas.MoveTo(s.x0, s.y0);
        canvas.LineTo(s.x1, s.y1);
    }
    benchmark::DoNotOptimize(canvas.Pixels().data());
}

void SegmentsQPainter(benchmark::State& state) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(kArea.Left, kArea.Top, kArea.Right - kArea.Left, kArea.Bottom - kArea.Top);
    painter.setPen(
        QPen(Qt::blue, qreal(state.range(0)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto& segments = Segments();
    std::size_t i = 0;
    for (auto _ : state) {
        const Segment& s = segments[i++ & 4095];
        painter.drawLine(s.x0, s.y0, s.x1, s.y1);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

namespace {

// A segment with one end at the far corner of the coordinate range costs
// no more than one that crosses the area.
void OursFarEnd(benchmark::State& state) {
    PixelCanvas canvas(kWidth, kHeight, kArea);
    canvas.SetPenWidth(int(state.range(0)));
    for (auto _ : state) {
        canvas.MoveTo(100, 50);
        canvas.LineTo(INT_MIN, INT_MAX);
        benchmark::ClobberMemory();
    }
}

} // namespace

// Not a row of the table: a check that stays cheap, run when the binary is
// run by hand.
BENCHMARK(OursFarEnd)->Arg(1)->Arg(9)->Unit(benchmark::kMicrosecond);
