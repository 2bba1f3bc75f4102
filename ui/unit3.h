#pragma once

#include "ui/modal_window.h"

#include <QTimer>

#include <memory>

namespace Ui {
class TForm3;
}

// The splash window: the maker's logo, closed by its timer about a second after it was
// made, or earlier by its close box.
class TForm3 : public velorn::ModalWindow {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // Makes a new splash and shows it modally until it closes.
    static void showNew(QWidget* parent);

private slots:
    void Timer1Timer();

private:
    std::unique_ptr<Ui::TForm3> ui;
    QTimer Timer1;
};
