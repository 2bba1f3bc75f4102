#pragma once

class QWidget;

namespace velorn {

// What a window's title bar offers besides its title. The border is not for dragging to
// another size, except where a window manager maximises only what it may resize (openbox):
// there a window with Maximise keeps a border that can be dragged.
enum class TitleButtons {
    None,        // no button and no system menu
    CloseOnly,   // the system menu and its close box
    MinMaxClose, // the system menu, minimise, maximise and close
};

// Gives `window` (a top-level widget) exactly `buttons`: its window flags, and on X11 also
// the Motif hints, since Qt's own offer resizing always and say nothing about a title bar
// without buttons. Call before the window is first shown.
void setTitleButtons(QWidget& window, TitleButtons buttons);

// Undoes at once any maximise of `window` that it cannot follow: a window of a fixed size,
// or one whose title bar offers no maximise; the window keeps its size and place. Qt 6.4's
// Wayland decoration offers maximise on every window, and a maximised state that the
// window's size cannot take is a protocol error that ends the program. setTitleButtons
// does this too; call it for every other window the program opens.
void keepFromMaximising(QWidget& window);

} // namespace velorn
