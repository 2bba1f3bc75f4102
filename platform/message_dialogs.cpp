#include "message_dialogs.h"

#include "application_title.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// The texts are shown as they stand: a file name holding "<" must not turn into markup.
void prepare(QMessageBox& box, const QString& title, const QString& text) {
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
}

void showWithOk(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                const QString& text) {
    QMessageBox box(parent);
    prepare(box, title, text);
    box.setIcon(icon);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

void ShowError(QWidget* parent, const QString& text) {
    showWithOk(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

bool AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(parent);
    prepare(box, QStringLiteral("Confirm"), text);
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Esc and the close box both press No.
    box.setEscapeButton(no);
    // With custom buttons exec() returns an index, not the answer.
    box.exec();
    return box.clickedButton() == yes;
}

void ShowMessage(QWidget* parent, const QString& text) {
    showWithOk(parent, QMessageBox::NoIcon, applicationTitle(), text);
}

void MessageDialogs::ShowError(const std::string& text) {
    ::ShowError(parent_, QString::fromStdString(text));
}

bool MessageDialogs::AskYesNo(const std::string& text) {
    return ::AskYesNo(parent_, QString::fromStdString(text));
}

void MessageDialogs::ShowMessage(const std::string& text) {
    ::ShowMessage(parent_, QString::fromStdString(text));
}
