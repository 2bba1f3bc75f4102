#include "platform/title_bar.h"

#include "platform/x11_window_hints.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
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

// Keeps the title bar as given. Qt writes its own window-manager hints whenever it makes
// the native window, so ours go on at each showing, after Qt's and before the window
// manager maps the window. A window manager that offers minimise whatever the hints say
// (openbox) takes a modal window's owner along with it; such a window comes back at once.
class TitleBarKeeper : public QObject {
public:
    TitleBarKeeper(QWidget& window, TitleButtons buttons)
        : QObject(&window)
        , window_(window)
        , buttons_(buttons) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous())
            x11::writeTitleButtons(window_, buttons_);
        if (event->type() == QEvent::WindowStateChange && buttons_ != TitleButtons::MinMaxClose &&
            window_.isMinimized())
            QTimer::singleShot(0, &window_, [this] {
                window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
            });
        return false;
    }

private:
    QWidget& window_;
    TitleButtons buttons_;
};

} // namespace

void setTitleButtons(QWidget& window, TitleButtons buttons) {
    const Qt::WindowFlags type = window.windowFlags() & Qt::WindowType_Mask;
    window.setWindowFlags(flagsFor(type, buttons));
    new TitleBarKeeper(window, buttons);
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
