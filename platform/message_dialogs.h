#pragma once

#include "services/services.h"

#include <QString>

class QWidget;

namespace velorn {

// The message dialogs of the program: "Error" with the error icon and "OK"; "Confirm"
// with the question icon, "&Yes" (default) and "&No" (Esc), closing counting as No; and
// the plain note captioned with the application title. The windows, jobs and commands
// reach them through the seam of dialogs.h.
void showError(QWidget* parent, const QString& text);
bool askYesNo(QWidget* parent, const QString& text);
// The "Confirm" box as askYesNo shows it, but Esc and closing it give Cancel.
Answer askYesNoCancel(QWidget* parent, const QString& text);
void showMessage(QWidget* parent, const QString& text);
// The default error report: captioned with the application title, the error icon and
// "OK".
void showErrorReportBox(QWidget* parent, const QString& text);

} // namespace velorn
