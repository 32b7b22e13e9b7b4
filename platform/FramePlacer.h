// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

class QWidget;

// Places a top-level window by its outer frame, title bar and border
// included: at a given point when first shown, or centred on its screen each
// time it is shown. Where windows cannot place themselves (Wayland) the
// compositor decides, and this does nothing.
//
// The frame is the window manager's, so its size is known only once the
// window is managed. A window shown before knows its own; one shown for the
// first time takes the frame of the application's other windows as its
// estimate, from the same window manager, and is put right once its own
// frame is known, should that differ.
class FramePlacer : public QObject {
  public:
    static void PlaceAt(QWidget* form, QPoint outerTopLeft);
    static void CentreEachShow(QWidget* form);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FramePlacer(QWidget* form, std::optional<QPoint> at);
    void Place(QWidget* form);
    QPoint Target(QWidget* form) const;

    std::optional<QPoint> at_; // none: centred
    bool placed_ = false;      // the point is for the first showing only
    bool checking_ = false;    // shown on an estimate of the frame: check it
};
