#pragma once

#include "ui/modal_window.h"

#include <memory>

namespace Ui {
class TForm2;
}

// The About window: the maker's notice, the program's name and emblem, closed by "OK"
// alone.
class TForm2 : public velorn::ModalWindow {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Makes a new About window and shows it modally until it closes.
    static void showNew(QWidget* parent);

private slots:
    void Button1Click();

private:
    std::unique_ptr<Ui::TForm2> ui;
};
