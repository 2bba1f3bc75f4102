#pragma once

#include "platform/dialogs.h"
#include "ui/modal_window.h"

namespace velorn {

// The About window: the maker's notice, the program's name and emblem, closed by "OK"
// alone.
class AboutWindow : public ModalWindow {
    Q_OBJECT

public:
    // `dialogs` is the seam of the window that opens it; its error report goes there.
    AboutWindow(QWidget* parent, Dialogs& dialogs);
    ~AboutWindow() override;

    // Makes a new About window and shows it modally until it closes.
    static void showNew(QWidget* parent, Dialogs& dialogs);

private slots:
    void closeWindow();

private:
    Dialogs& dialogs_;
};

} // namespace velorn
