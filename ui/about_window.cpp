#include "ui/about_window.h"
#include "ui_about_window.h"

#include "platform/error_report.h"
#include "platform/readable_colours.h"

#include <QPointer>

namespace velorn {

AboutWindow::AboutWindow(QWidget* parent, Dialogs& dialogs)
    : ModalWindow(parent)
    , dialogs_(dialogs) {
    Ui::AboutWindow ui;
    ui.setupUi(this);
    // The handles the tests and assistive technology find, named here for what they are.
    QLabel* const versionLabel = ui.Label4;
    QLabel* const freewareLabel = ui.Label5;
    QPushButton* const okButton = ui.Button1;

    // A title bar without a single button: only "OK" closes the window.
    finishLayout(TitleButtons::None, {versionLabel, freewareLabel});
    setFixedBackground(*this, Qt::white);

    connect(okButton, &QPushButton::clicked, this, &AboutWindow::closeWindow);
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::showNew(QWidget* parent, Dialogs& dialogs) {
    QPointer<AboutWindow> form = new AboutWindow(parent, dialogs);
    form->exec();
    delete form;
}

void AboutWindow::closeWindow() {
    runGuarded(
        this, [this] { close(); }, dialogs_);
}

} // namespace velorn
