#pragma once

#include <QHash>
#include <QIcon>
#include <QToolBar>

namespace velorn {

// The main window's toolbar: the button face colour, an etched line along its top edge,
// raised buttons of 26 x 23 pixels and no captions or tooltips.
class EdgeToolBar : public QToolBar {
    Q_OBJECT

public:
    static constexpr QSize ButtonSize{26, 23};
    static constexpr int Height = 29;

    explicit EdgeToolBar(QWidget* parent = nullptr);

    // Puts `action`, a menu's command, on the bar as a button named `buttonName` showing
    // `picture`. The picture is the button's alone: as the action's icon it would show in
    // the menu, or take room there; and the action's text would bring a tooltip.
    void addCommand(QAction* action, const QIcon& picture, const QString& buttonName);

    // Always its own height, whatever its buttons would take.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeButtons();
    void dressButton(QAction* action);

    QHash<const QAction*, QIcon> pictures_;
};

} // namespace velorn
