#pragma once

#include "platform/dialogs.h"

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace velorn {

// The default error report's text: a full stop is appended when the text is not empty
// and its last character's code is above that of the full stop.
QString errorReportText(const QString& message);

// Shows the default error report through `dialogs`: a box captioned with the application
// title, the error icon, one OK button and the error's text.
void showErrorReport(QWidget* parent, const QString& message, Dialogs& dialogs);

// Runs one event handler inside the guard: whatever escapes it is shown as the default
// error report, and the program goes on. No exception crosses a Qt frame.
void runGuarded(QWidget* parent, const std::function<void()>& handler, Dialogs& dialogs);

} // namespace velorn
