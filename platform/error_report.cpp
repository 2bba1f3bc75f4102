/*
 * Turns an exception that escapes an event handler into an error box: runGuarded catches it,
 * report shows it, and errorReportText finishes the text. If showing it throws as well, the
 * message goes to qCritical instead.
 */
#include "platform/error_report.h"

#include <QtGlobal>

namespace velorn {

QString errorReportText(const QString& message) {
    // Codes are compared as numbers: "Disk full" and "Sure?" gain a stop, while "Failed (5)" does
    // not, since ")" is below ".".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showErrorReport(QWidget* parent, const QString& message, Dialogs& dialogs) {
    dialogs.showErrorReport(parent, errorReportText(message));
}

namespace {

void report(QWidget* parent, const QString& message, Dialogs& dialogs) {
    // The report itself must not throw out of the guard either.
    try {
        showErrorReport(parent, message, dialogs);
    } catch (const std::exception& e) {
        qCritical("%s (and the report failed: %s)", qUtf8Printable(message), e.what());
    } catch (...) {
        qCritical("%s (and the report failed)", qUtf8Printable(message));
    }
}

} // namespace

void runGuarded(QWidget* parent, const std::function<void()>& handler, Dialogs& dialogs) {
    try {
        handler();
    } catch (const std::exception& e) {
        report(parent, QString::fromUtf8(e.what()), dialogs);
    } catch (...) {
        report(parent, QStringLiteral("Unknown error"), dialogs);
    }
}

} // namespace velorn
