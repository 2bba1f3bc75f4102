#pragma once

#include "platform/title_bar.h"

#include <QDialog>

#include <initializer_list>

class QAbstractButton;
class QLabel;

namespace velorn {

// A secondary window as the program shows them: made for one opening, fixed in size,
// centred on the screen. Enter presses the focused button and Esc does nothing, unless
// the window names the buttons of its answer. A close request from the title bar closes
// it.
class ModalWindow : public QDialog {
    Q_OBJECT

public:
    explicit ModalWindow(QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    using TitleButtons = velorn::TitleButtons;

    // Call once the layout is set up. The title bar offers `buttons` and no others; the
    // window keeps the size it was laid out with; the labels given size themselves to
    // their text from where they stand (in the face that stands in for "MS Sans Serif",
    // see DesktopSetup).
    void finishLayout(TitleButtons buttons, std::initializer_list<QLabel*> fittedLabels);
    // For a window that asks for one answer: Enter presses `accept` wherever the focus is
    // on no other button, and Esc presses `cancel`.
    void setAnswerButtons(QAbstractButton* accept, QAbstractButton* cancel);
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAbstractButton* acceptButton_ = nullptr;
    QAbstractButton* cancelButton_ = nullptr;
};

} // namespace velorn
