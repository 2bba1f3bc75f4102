#pragma once

#include <QDialog>

// A secondary window as the program shows them: made for one opening, fixed in size,
// centred on the screen, with no default and no cancel button, so Enter presses the
// focused button and Esc does nothing. A close request from the title bar closes it.
class ModalWindow : public QDialog {
    Q_OBJECT

public:
    explicit ModalWindow(QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    // Call once the layout is set up: the window keeps the size it was laid out with, and
    // its font falls back on faces of the same metrics where "MS Sans Serif" is missing,
    // so that the texts fit the places laid out for them.
    void finishLayout();
    void keyPressEvent(QKeyEvent* event) override;
};
