#include "ui/about_window.h"
#include "ui_about_window.h"

#include "platform/error_report.h"
#include "platform/readable_colours.h"

#include <QPointer>

namespace velorn {

AboutWindow::AboutWindow(QWidget* parent, Dialogs& dialogs)
    : ModalWindow(parent)
    , dialogs_(dialogs)
    , ui(std::make_unique<Ui::AboutWindow>()) {
    ui->setupUi(this);
    // A title bar without a single button: only "OK" closes the window.
    finishLayout(TitleButtons::None, {ui->Label4, ui->Label5});
    setFixedBackground(*this, Qt::white);

    connect(ui->Button1, &QPushButton::clicked, this, &AboutWindow::closeWindow);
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
