#include "platform/title_bar.h"

#include "platform/x11_window_hints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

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

// Takes a maximised state back where the window cannot follow it. On Wayland the title
// bar's button and showMaximized() both reach the compositor before any widget hears of
// them, and Qt asks to take a state back only once the compositor has applied it; the
// compositor then requires the window to take the whole screen. So a window of a fixed
// size is let take the maximised size for that moment (its native window's maximum is
// lifted as soon as the request is made), and is put back at once, after which its
// maximum is fixed again. Elsewhere the window manager asks first, and the state is
// simply taken back.
class MaximiseGuard : public QObject {
public:
    explicit MaximiseGuard(QWidget& window)
        : QObject(&window)
        , window_(window) {
        window.installEventFilter(this);
        watchNativeWindow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
            watchNativeWindow();
            break;
        case QEvent::WindowStateChange:
        case QEvent::Resize:
            settle();
            break;
        case QEvent::Paint:
            // Posted, so that it comes once the painted frame is committed.
            if (std::exchange(undoAfterPaint_, false))
                QTimer::singleShot(0, this, [this] { takeBack(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool fixedSize() const { return window_.minimumSize() == window_.maximumSize(); }

    // A size that a maximised state cannot change, or a title bar with no maximise.
    bool refuses() const {
        const Qt::WindowFlags flags = window_.windowFlags();
        const bool offered =
            !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowMaximizeButtonHint);
        return !offered || fixedSize();
    }

    void settle() {
        if (window_.isMaximized() && refuses()) {
            // Not yet sized by the compositor: taking the state back now would ask nothing.
            if (lifted_ && window_.size() == fixedSize_)
                return;
            // Sized: the compositor takes a state back only after the frame of the
            // maximised size (Weston drops a request between the answer and that frame).
            if (lifted_) {
                undoAfterPaint_ = true;
                window_.update();
                return;
            }
            takeBack();
        } else if (lifted_ && !window_.isMaximized() && window_.size() == fixedSize_) {
            lifted_ = false;
            if (watched_)
                watched_->setMaximumSize(fixedSize_);
        }
    }

    void takeBack() {
        if (window_.isMaximized())
            window_.setWindowState(window_.windowState() & ~Qt::WindowMaximized);
    }

    void watchNativeWindow() {
        QWindow* native = window_.windowHandle();
        if (!native || native == watched_)
            return;
        watched_ = native;
        connect(native, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state != Qt::WindowMaximized || lifted_ || !watched_ || !fixedSize() ||
                !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
                return;
            lifted_ = true;
            fixedSize_ = window_.maximumSize();
            watched_->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        });
    }

    QWidget& window_;
    QPointer<QWindow> watched_;
    // The native window's maximum is lifted for a maximised moment.
    bool lifted_ = false;
    QSize fixedSize_;
    bool undoAfterPaint_ = false;
};

} // namespace

void setTitleButtons(QWidget& window, TitleButtons buttons) {
    const Qt::WindowFlags type = window.windowFlags() & Qt::WindowType_Mask;
    window.setWindowFlags(flagsFor(type, buttons));
    new TitleBarKeeper(window, buttons);
    keepFromMaximising(window);
}

void keepFromMaximising(QWidget& window) {
    new MaximiseGuard(window);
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
