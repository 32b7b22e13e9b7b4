// SPDX-License-Identifier: MIT
#pragma once

#include "drawing/StrokeRules.h"
#include "pixels/PixelCanvas.h"

#include <QImage>
#include <QWidget>

#include <optional>

// A window's client area: it shows its canvas and reports the mouse. The
// canvas is the picture; the widget only ever paints from it, so nothing
// the window system asks to repaint is lost, and it repaints what the
// canvas reports it wrote.
class TClientArea : public QWidget {
    Q_OBJECT

  public:
    explicit TClientArea(QWidget* parent = nullptr);

    // Gives the area a canvas of its fixed size; lines land only inside
    // `drawingArea`, the rest belongs to the child controls.
    void CreateCanvas(const QRect& drawingArea);
    PixelCanvas& Canvas() { return *canvas_; }

  signals:
    void MouseDown(TMouseButton button, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(TMouseButton button, int x, int y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Invalidate(const TRect& touched); // what the canvas wrote
    void Repaint();                        // everything written since the last time

    std::optional<PixelCanvas> canvas_;
    QImage picture_; // the canvas's pixels, as the painter takes them
    QRect pending_;  // written, not yet asked to be repainted
};
