#include "ui/unit3.h"
#include "ui_unit3.h"

#include "platform/error_report.h"

#include <QPointer>

TForm3::TForm3(QWidget* parent)
    : ModalWindow(parent)
    , ui(std::make_unique<Ui::TForm3>()) {
    ui->setupUi(this);
    finishLayout(TitleButtons::CloseOnly, {ui->Label1, ui->Label2});

    // The timer counts from the making of the window, not from its showing. A child, so
    // that a check of the window on a desktop can hold it.
    Timer1.setParent(this);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
    Timer1.start();
}

TForm3::~TForm3() = default;

void TForm3::showNew(QWidget* parent) {
    QPointer<TForm3> form = new TForm3(parent);
    form->exec();
    delete form;
}

void TForm3::Timer1Timer() {
    velorn::runGuarded(this, [this] { close(); });
}
