// SPDX-License-Identifier: MIT
#include "FormConventions.h"

#include "FramePlacer.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLayout>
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
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->property("autoSize").toBool())
            continue;
        if (label->wordWrap()) // wraps at its width and grows downwards
            label->resize(label->width(), label->heightForWidth(label->width()));
        else
            label->resize(label->sizeHint());
    }
}
