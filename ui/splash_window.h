#pragma once

#include "platform/dialogs.h"
#include "ui/modal_window.h"

#include <QTimer>

namespace velorn {

// The splash window: the maker's logo, closed by its timer about a second after it was
// made, or earlier by its close box.
class SplashWindow : public ModalWindow {
    Q_OBJECT

public:
    // `dialogs` is the seam of the window that opens it; its error report goes there.
    SplashWindow(QWidget* parent, Dialogs& dialogs);
    ~SplashWindow() override;

    // Makes a new splash and shows it modally until it closes.
    static void showNew(QWidget* parent, Dialogs& dialogs);

private slots:
    void closeWhenTimeIsUp();

private:
    Dialogs& dialogs_;
    QTimer closeTimer_;
};

} // namespace velorn
