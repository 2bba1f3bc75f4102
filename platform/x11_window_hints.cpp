/*
 * Tells an X11 window manager which title-bar buttons and actions a window gets, through the Motif
 * hints property. writeTitleButtons borrows Qt's X connection, looks up the property's atom, turns
 * the TitleButtons value into two bit masks and sends them. Without a connection or an atom it
 * returns and leaves the window as it was.
 */
#include "platform/x11_window_hints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velorn::x11 {

namespace {

// The Motif window-manager hints, as window managers read them.
enum MotifFlags : std::uint32_t { HintFunctions = 1u << 0, HintDecorations = 1u << 1 };
enum MotifFunctions : std::uint32_t {
    FuncResize = 1u << 1,
    FuncMove = 1u << 2,
    FuncMinimize = 1u << 3,
    FuncMaximize = 1u << 4,
    FuncClose = 1u << 5,
};
enum MotifDecorations : std::uint32_t {
    DecorBorder = 1u << 1,
    DecorTitle = 1u << 3,
    DecorMenu = 1u << 4,
    DecorMinimize = 1u << 5,
    DecorMaximize = 1u << 6,
};

xcb_connection_t* connection() {
    // Null before the application object exists and on any platform but X11. The connection stays
    // Qt's own, so nothing here may close it.
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t motifHintsAtom(xcb_connection_t* connection) {
    static constexpr char name[] = "_MOTIF_WM_HINTS";
    // The 0 lets the server create the atom if no client has yet, so a null reply means the
    // request failed.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

bool available() {
    return connection() != nullptr;
}

void writeTitleButtons(QWidget& window, TitleButtons buttons) {
    xcb_connection_t* const x = connection();
    if (!x || !window.isWindow())
        return;
    const xcb_atom_t atom = motifHintsAtom(x);
    if (atom == XCB_ATOM_NONE)
        return;

    // No resize handles, and no resizing unless the window can be maximised: some window
    // managers (openbox) maximise only a window they may resize.
    std::uint32_t functions = FuncMove;
    std::uint32_t decorations = DecorBorder | DecorTitle;
    switch (buttons) {
    case TitleButtons::None:
        break;
    case TitleButtons::CloseOnly:
        functions |= FuncClose;
        decorations |= DecorMenu;
        break;
    case TitleButtons::MinMaxClose:
        // Functions come to 2+4+8+16+32 = 62, decorations to 2+8+16+32+64 = 122; None stays at 4
        // and 10.
        functions |= FuncResize | FuncMinimize | FuncMaximize | FuncClose;
        decorations |= DecorMenu | DecorMinimize | DecorMaximize;
        break;
    }
    // flags, functions, decorations, input mode, status
    const std::array<std::uint32_t, 5> hints{HintFunctions | HintDecorations, functions,
                                             decorations, 0, 0};
    // winId() creates the native window if there is none yet, so this works before the first show.
    // At format 32 the length counts the five values, not their 20 bytes.
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom,
                        atom, 32, hints.size(), hints.data());
    // xcb buffers requests; without the flush this one could wait for a later one.
    xcb_flush(x);
}

} // namespace velorn::x11
