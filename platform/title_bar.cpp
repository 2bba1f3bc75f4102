#include "platform/title_bar.h"

#include "platform/x11_window_hints.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace velorn {

namespace {

Qt::WindowFlags flagsFor(Qt::WindowFlags type, TitleButtons buttons) {
    Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (buttons) {
    case TitleButtons::None:
        break;
    case TitleButtons::CloseOnly:
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    case TitleButtons::MinMaxClose:
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    }
    return flags;
}

// Qt writes its own window-manager hints whenever it makes the native window, so ours go
// on at each showing, after Qt's and before the window manager maps the window.
class HintsOnShow : public QObject {
public:
    HintsOnShow(QWidget& window, TitleButtons buttons)
        : QObject(&window)
        , buttons_(buttons) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous())
            x11::writeTitleButtons(*static_cast<QWidget*>(watched), buttons_);
        return false;
    }

private:
    TitleButtons buttons_;
};

} // namespace

void setTitleButtons(QWidget& window, TitleButtons buttons) {
    const Qt::WindowFlags type = window.windowFlags() & Qt::WindowType_Mask;
    window.setWindowFlags(flagsFor(type, buttons));
    if (x11::available())
        new HintsOnShow(window, buttons);
}

} // namespace velorn

#ifndef VELORN_X11_WINDOW_HINTS
// Built without X11: Qt's window flags are all there is.
namespace velorn::x11 {
bool available() {
    return false;
}
void writeTitleButtons(QWidget&, TitleButtons) {}
} // namespace velorn::x11
#endif
