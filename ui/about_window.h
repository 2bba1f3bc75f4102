#pragma once

#include "ui/modal_window.h"

#include <memory>

namespace Ui {
class AboutWindow;
}

namespace velorn {

// The About window: the maker's notice, the program's name and emblem, closed by "OK"
// alone.
class AboutWindow : public ModalWindow {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

    // Makes a new About window and shows it modally until it closes.
    static void showNew(QWidget* parent);

private slots:
    void closeWindow();

private:
    std::unique_ptr<Ui::AboutWindow> ui;
};

} // namespace velorn
