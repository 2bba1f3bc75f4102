/*
 * Builds a modal window on a fixed white background; exec in showNew blocks until the button's
 * slot closes it, and showNew then deletes it.
 */
#include "ui/unit2.h"
#include "ui_unit2.h"

#include "platform/error_report.h"
#include "platform/readable_colours.h"

#include <QPointer>

TForm2::TForm2(QWidget* parent)
    : ModalWindow(parent)
    , ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    // A title bar without a single button: only "OK" closes the window.
    finishLayout(TitleButtons::None, {ui->Label4, ui->Label5});
    velorn::setFixedBackground(*this, Qt::white);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

TForm2::~TForm2() = default;

void TForm2::showNew(QWidget* parent) {
    QPointer<TForm2> form = new TForm2(parent);
    form->exec();
    // If the parent deleted the window while exec ran, the QPointer is null by now and this delete
    // does nothing.
    delete form;
}

void TForm2::Button1Click() {
    velorn::runGuarded(this, [this] { close(); });
}
