/*
 * Places the program's secondary windows, freezes their size and decides what Enter and Esc do in
 * them, leaving other keys to QDialog. A subclass lays itself out, then calls finishLayout()
 * before it is shown, since changing window flags hides a visible window.
 */
#include "ui/modal_window.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace velorn {

ModalWindow::ModalWindow(QWidget* parent)
    : QDialog(parent) {}

void ModalWindow::finishLayout(TitleButtons buttons, std::initializer_list<QLabel*> fittedLabels) {
    setTitleButtons(*this, buttons);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    setFixedSize(size());
    for (QLabel* label : fittedLabels)
        label->adjustSize();
}

void ModalWindow::setAnswerButtons(QAbstractButton* accept, QAbstractButton* cancel) {
    acceptButton_ = accept;
    cancelButton_ = cancel;
}

// move() itself sets WA_Moved, so centring happens at the first show only.
void ModalWindow::setVisible(bool visible) {
    // Centred on the screen rather than over the parent; a window the user moved stays.
    if (visible && !testAttribute(Qt::WA_Moved)) {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            // A 400x300 window on a 1920x1040 area at the origin lands at (760, 370).
            QRect placed(QPoint(), size());
            placed.moveCenter(screen->availableGeometry().center());
            move(placed.topLeft());
        }
    }
    QDialog::setVisible(visible);
}

void ModalWindow::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter carries KeypadModifier, so it must pass here too.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            if (cancelButton_ && cancelButton_->isEnabled())
                cancelButton_->click();
            // Accepted even when nothing was clicked; QDialog would otherwise reject the window on
            // Esc.
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Buttons here are not auto-default, so the key arrives here unused.
            auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            if (!button)
                button = acceptButton_;
            // A disabled focused button swallows Enter; the accept button does not step in.
            if (button && button->isEnabled())
                button->click();
            event->accept();
            return;
        }
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace velorn
