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

} // namespace velorn
