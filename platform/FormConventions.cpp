// SPDX-License-Identifier: MIT
#include "FormConventions.h"

#include "FramePlacer.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

namespace {

void ApplyBorderStyle(QWidget* form, const QString& style) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style == QLatin1String("single"))
        flags |= Qt::WindowMinimizeButtonHint;
    else if (style == QLatin1String("dialog"))
        flags |= Qt::Dialog;
    else
        return;
    form->setWindowFlags(flags);
    if (QLayout* layout = form->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize); // menu bar included
    else
        form->setFixedSize(form->size());
}

// The window is drawn once before the window system makes it active, and
// becoming active gives the keyboard focus to the first control that takes
// it. A button that takes the focus that way is drawn as the default button
// from then on (autoDefault), so it would be drawn a second time, and a user
// would see the window change just after it appeared. Drawn as the default
// from the start, its first picture is already the one it settles on. This
// changes no behaviour: outside a dialog the default button answers only
// the keys it would answer as the focused one. A dialog picks its own
// default button and is left alone.
void DrawFirstFocusAsSettled(QWidget* form) {
    if (qobject_cast<QDialog*>(form))
        return;
    for (QWidget* w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(form))
            continue;
        if (auto* button = qobject_cast<QPushButton*>(w); button && button->autoDefault())
            button->setDefault(true);
        return;
    }
}

} // namespace

void ApplyFormConventions(QWidget* form) {
    ApplyBorderStyle(form, form->property("borderStyle").toString());
    if (const QVariant position = form->property("position"); position.isValid())
        FramePlacer::PlaceAt(form, position.toPoint());
    if (form->property("screenCenter").toBool())
        FramePlacer::CentreEachShow(form);

    for (QAction* action : form->findChildren<QAction*>())
        if (action->text() == QLatin1String("-")) {
            // A line and nothing else: styles draw a separator's text too.
            action->setSeparator(true);
            action->setText(QString());
        }
    DrawFirstFocusAsSettled(form);
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->property("autoSize").toBool())
            continue;
        if (label->wordWrap()) // wraps at its width and grows downwards
            label->resize(label->width(), label->heightForWidth(label->width()));
        else
            label->resize(label->sizeHint());
    }
}
