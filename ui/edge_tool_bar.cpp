#include "ui/edge_tool_bar.h"

#include <QActionEvent>
#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QToolButton>

namespace velorn {

EdgeToolBar::EdgeToolBar(QWidget* parent)
    : QToolBar(parent) {
    // The window around it is white; the bar keeps the button face.
    QPalette face = palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    placeButtons();
}

// Buttons side by side from the left edge, 2 pixels below the top edge.
void EdgeToolBar::placeButtons() {
    layout()->setSpacing(0);
    layout()->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 2, 0, 0);
}

QSize EdgeToolBar::sizeHint() const {
    return {QToolBar::sizeHint().width(), Height};
}

QSize EdgeToolBar::minimumSizeHint() const {
    return {QToolBar::minimumSizeHint().width(), Height};
}

void EdgeToolBar::actionEvent(QActionEvent* event) {
    QToolBar::actionEvent(event);
    if (event->type() != QEvent::ActionAdded)
        return;
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(event->action()))) {
        button->setAutoRaise(false);
        // A click leaves the focus where it was, and Tab never stops on a button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(ButtonSize);
        nameButton(event->action());
        event->action()->installEventFilter(this);
    }
}

// The command's name for assistive technology. The action carries it as a property, not
// as its text, so that no tooltip pops up on hovering; it may be set after the action
// was added.
void EdgeToolBar::nameButton(QAction* action) {
    if (QWidget* button = widgetForAction(action))
        button->setAccessibleName(action->property("accessibleName").toString());
}

bool EdgeToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        if (auto* action = qobject_cast<QAction*>(watched))
            nameButton(action);
    }
    return QToolBar::eventFilter(watched, event);
}

void EdgeToolBar::paintEvent(QPaintEvent* event) {
    QToolBar::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
}

} // namespace velorn
