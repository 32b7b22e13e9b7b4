#include "FormConventions.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

// Pixels of the lower-left pixel's colour become clear; the disabled look
// is derived from the result by the style.
QPixmap GlyphPixmap(const QString& resource) {
    QImage image = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const QRgb clear = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] == clear)
                row[x] = 0;
    }
    return QPixmap::fromImage(image);
}

class ScreenCenterer : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* form = static_cast<QWidget*>(watched);
            if (const QScreen* screen = form->screen()) {
                QRect frame = form->frameGeometry();
                frame.moveCenter(screen->geometry().center());
                form->move(frame.topLeft());
            }
        }
        return false;
    }
};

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
        form->move(position.toPoint());
    if (form->property("screenCenter").toBool())
        form->installEventFilter(new ScreenCenterer(form));

    for (QAction* action : form->findChildren<QAction*>())
        if (action->text() == QLatin1String("-"))
            action->setSeparator(true);
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        const QString glyph = button->property("glyph").toString();
        if (glyph.isEmpty())
            continue;
        const QPixmap pixmap = GlyphPixmap(glyph);
        button->setIcon(QIcon(pixmap));
        button->setIconSize(pixmap.size());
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
