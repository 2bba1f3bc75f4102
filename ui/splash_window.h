#pragma once

#include "ui/modal_window.h"

#include <QTimer>

#include <memory>

namespace Ui {
class SplashWindow;
}

namespace velorn {

// The splash window: the maker's logo, closed by its timer about a second after it was
// made, or earlier by its close box.
class SplashWindow : public ModalWindow {
    Q_OBJECT

public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;

    // Makes a new splash and shows it modally until it closes.
    static void showNew(QWidget* parent);

private slots:
    void closeWhenTimeIsUp();

private:
    std::unique_ptr<Ui::SplashWindow> ui;
    QTimer closeTimer_;
};

} // namespace velorn
