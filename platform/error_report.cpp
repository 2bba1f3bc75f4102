#include "platform/error_report.h"

#include "platform/application_title.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtGlobal>

namespace velorn {

QString errorReportText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showErrorReport(QWidget* parent, const QString& message) {
    QMessageBox box(parent);
    box.setWindowTitle(applicationTitle());
    box.setText(errorReportText(message));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Critical);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

namespace {

void report(QWidget* parent, const QString& message) {
    // The report itself must not throw out of the guard either.
    try {
        showErrorReport(parent, message);
    } catch (const std::exception& e) {
        qCritical("%s (and the report failed: %s)", qUtf8Printable(message), e.what());
    } catch (...) {
        qCritical("%s (and the report failed)", qUtf8Printable(message));
    }
}

} // namespace

void runGuarded(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        report(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        report(parent, QStringLiteral("Unknown error"));
    }
}

} // namespace velorn
