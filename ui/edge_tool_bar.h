#pragma once

#include <QToolBar>

namespace velorn {

// The main window's toolbar: the button face colour, an etched line along its top edge,
// raised buttons of 26 x 23 pixels and no captions or tooltips. Each action gives its
// button's accessible name in its "accessibleName" property and its picture in its
// "picture" property (a QIcon).
class EdgeToolBar : public QToolBar {
    Q_OBJECT

public:
    static constexpr QSize ButtonSize{26, 23};
    static constexpr int Height = 29;
    // The names of the actions' properties for their buttons.
    static constexpr char AccessibleName[] = "accessibleName";
    static constexpr char Picture[] = "picture";

    explicit EdgeToolBar(QWidget* parent = nullptr);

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
};

} // namespace velorn
