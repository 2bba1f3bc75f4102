#include "ui/splash_window.h"
#include "ui_splash_window.h"

#include "platform/error_report.h"

#include <QPointer>

namespace velorn {

SplashWindow::SplashWindow(QWidget* parent, Dialogs& dialogs)
    : ModalWindow(parent)
    , dialogs_(dialogs) {
    Ui::SplashWindow ui;
    ui.setupUi(this);
    // The handles the tests and assistive technology find, named here for what they are.
    QLabel* const makerLabel = ui.Label1;
    QLabel* const freewareLabel = ui.Label2;
    finishLayout(TitleButtons::CloseOnly, {makerLabel, freewareLabel});

    // The timer counts from the making of the window, not from its showing. A child, so
    // that a check of the window on a desktop can hold it.
    closeTimer_.setParent(this);
    closeTimer_.setObjectName(QStringLiteral("Timer1"));
    closeTimer_.setInterval(1000);
    connect(&closeTimer_, &QTimer::timeout, this, &SplashWindow::closeWhenTimeIsUp);
    closeTimer_.start();
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::showNew(QWidget* parent, Dialogs& dialogs) {
    QPointer<SplashWindow> form = new SplashWindow(parent, dialogs);
    form->exec();
    delete form;
}

void SplashWindow::closeWhenTimeIsUp() {
    runGuarded(
        this, [this] { close(); }, dialogs_);
}

} // namespace velorn
