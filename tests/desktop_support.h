#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace testing_support {

// A dark theme as desktops ship them: light text on dark surfaces, greyed disabled text.
QPalette darkPalette();

// The contrast ratio of two colours by their relative luminance (1 to 21).
double contrast(const QColor& a, const QColor& b);

// Qt reads its scale factor once, when it starts. For a row at another scale this runs
// the current test function's current row again in a child process started with
// QT_SCALE_FACTOR=`scale`, and returns false: the child's verdict is the row's, and a
// failure of it fails the caller. Returns true in the process that is at `scale`, where
// the caller runs the row's checks itself.
bool atScale(const QString& scale);

} // namespace testing_support
