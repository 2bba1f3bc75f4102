/*
 * Changes chosen colour roles in a copy of a widget's palette and sets the copy back, so the other
 * roles stay.
 */
#include "platform/readable_colours.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace velorn {

void setFixedBackground(QWidget& widget, const QColor& colour) {
    QPalette fixed = widget.palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        fixed.setColor(group, QPalette::Window, colour);
        fixed.setColor(group, QPalette::WindowText, Qt::black);
    }
    widget.setPalette(fixed);
    // A child widget does not fill its background by default, so the Window colour would not show
    // without this.
    widget.setAutoFillBackground(true);
}

void keepTextReadableWhenDisabled(QWidget& field) {
    QPalette readable = field.palette();
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      readable.color(QPalette::Active, QPalette::Text));
    field.setPalette(readable);
}

} // namespace velorn
