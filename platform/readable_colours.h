#pragma once

class QColor;
class QWidget;

namespace velorn {

// Gives `widget` the background `colour` whatever the theme. The text over it turns black:
// the theme's text colour is meant for the theme's own background, and a light one on a
// fixed white would be unreadable.
void setFixedBackground(QWidget& widget, const QColor& colour);

// A disabled field that still shows information (a file name the user cannot type over)
// keeps the theme's normal text colour; a theme's greyed text can fall below a readable
// contrast.
void keepTextReadableWhenDisabled(QWidget& field);

} // namespace velorn
