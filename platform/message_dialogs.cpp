#include "platform/message_dialogs.h"

#include "platform/application_title.h"
#include "platform/title_bar.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace velorn {

namespace {

// The texts are shown as they stand: a file name holding "<" must not turn into markup.
void prepare(QMessageBox& box, const QString& title, const QString& text) {
    // A box has the size of its text: it offers no maximise that could end the program.
    keepFromMaximising(box);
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

// "Confirm" with the question icon, "&Yes" (the default) and "&No".
struct QuestionButtons {
    QPushButton* yes;
    QPushButton* no;
};

QuestionButtons prepareQuestion(QMessageBox& box, const QString& text) {
    prepare(box, QStringLiteral("Confirm"), text);
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    return {yes, no};
}

// A question whose Esc and close box press no button: the box just goes, and the
// command is called off. QMessageBox itself would take No for them.
class CancellableQuestion : public QMessageBox {
public:
    explicit CancellableQuestion(QWidget* parent)
        : QMessageBox(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // QDialog's own close: reject() without a button.
        QDialog::closeEvent(event);
    }
};

} // namespace

void showError(QWidget* parent, const QString& text) {
    showWithOk(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

bool askYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(parent);
    const auto [yes, no] = prepareQuestion(box, text);
    // Esc and the close box both press No.
    box.setEscapeButton(no);
    // With custom buttons exec() returns an index, not the answer.
    box.exec();
    return box.clickedButton() == yes;
}

Answer askYesNoCancel(QWidget* parent, const QString& text) {
    CancellableQuestion box(parent);
    const auto [yes, no] = prepareQuestion(box, text);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    return Answer::Cancel;
}

void showMessage(QWidget* parent, const QString& text) {
    showWithOk(parent, QMessageBox::NoIcon, applicationTitle(), text);
}

void showErrorReportBox(QWidget* parent, const QString& text) {
    showWithOk(parent, QMessageBox::Critical, applicationTitle(), text);
}

} // namespace velorn
