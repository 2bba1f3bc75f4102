#include "ui/edge_tool_bar.h"

#include <QActionEvent>
#include <QApplication>
#include <QIcon>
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

void EdgeToolBar::addCommand(QAction* action, const QIcon& picture, const QString& buttonName) {
    pictures_.insert(action, picture);
    addAction(action);
    widgetForAction(action)->setObjectName(buttonName);
}

void EdgeToolBar::actionEvent(QActionEvent* event) {
    QToolBar::actionEvent(event);
    if (event->type() == QEvent::ActionRemoved)
        pictures_.remove(event->action());
    if (event->type() != QEvent::ActionAdded)
        return;
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(event->action()))) {
        button->setAutoRaise(false);
        // A click leaves the focus where it was, and Tab never stops on a button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(ButtonSize);
        dressButton(event->action());
        button->installEventFilter(this);
    }
}

// What the button does not take from its action: its picture, and a name for assistive
// technology without the access key. The bar shows no hints.
void EdgeToolBar::dressButton(QAction* action) {
    auto* button = qobject_cast<QToolButton*>(widgetForAction(action));
    if (!button)
        return;
    button->setAccessibleName(action->iconText());
    button->setIcon(pictures_.value(action));
    button->setToolTip({});
}

bool EdgeToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ActionChanged) {
        // The button's own update takes the action's text, icon and tooltip again: done
        // here instead, and the button dressed again after it.
        auto* button = qobject_cast<QToolButton*>(watched);
        QAction* action = static_cast<QActionEvent*>(event)->action();
        if (button && action == button->defaultAction()) {
            button->setDefaultAction(action);
            dressButton(action);
            return true;
        }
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
