// SPDX-License-Identifier: MIT
#include "TClientArea.h"

#include "CanvasImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

std::optional<TMouseButton> ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return TMouseButton::mbLeft;
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return std::nullopt; // extra buttons neither start nor end strokes
    }
}

// The pixel under the pointer: a position between pixels (a scaled display)
// belongs to the pixel containing it, and one far beyond the window (the
// mouse is held during a stroke) stays within int.
int PixelAt(qreal v) { return int(std::clamp(std::floor(v), qreal(INT_MIN), qreal(INT_MAX))); }

// The canvas's rectangles end before their right and bottom edges, Qt's on
// them; between the two, only these.
TRect CanvasRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
QRect QtRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

} // namespace

TClientArea::TClientArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent); // the canvas covers every pixel
}

void TClientArea::CreateCanvas(const QRect& drawingArea) {
    const QSize size = minimumSize();
    canvas_.emplace(size.width(), size.height(), CanvasRect(drawingArea));
    picture_ = CanvasImage(*canvas_);
    canvas_->OnDamage([this](const TRect& r) { Invalidate(r); });
}

void TClientArea::Invalidate(const TRect& touched) {
    // Input comes in batches, faster than frames: the rectangles a batch
    // touches are merged and asked for once, after the batch is handled.
    if (pending_.isEmpty())
        QMetaObject::invokeMethod(this, &TClientArea::Repaint, Qt::QueuedConnection);
    pending_ |= QtRect(touched);
}

void TClientArea::Repaint() {
    update(pending_);
    pending_ = QRect();
}

void TClientArea::paintEvent(QPaintEvent* event) {
    if (!canvas_)
        return;
    QPainter painter(this);
    // On a scaled display each canvas pixel becomes a block of device
    // pixels: sampled, never smoothed, so the picture stays crisp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect& r : event->region())
        painter.drawImage(r, picture_, r);
}

void TClientArea::mousePressEvent(QMouseEvent* event) {
    if (const auto button = ButtonOf(event->button()))
        emit MouseDown(*button, PixelAt(event->position().x()), PixelAt(event->position().y()));
}

void TClientArea::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(PixelAt(event->position().x()), PixelAt(event->position().y()));
}

void TClientArea::mouseReleaseEvent(QMouseEvent* event) {
    if (const auto button = ButtonOf(event->button()))
        emit MouseUp(*button, PixelAt(event->position().x()), PixelAt(event->position().y()));
}
