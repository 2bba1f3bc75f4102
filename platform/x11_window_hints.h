#pragma once

#include "platform/title_bar.h"

class QWidget;

namespace velorn::x11 {

// Whether the program runs on X11 with the hints below built in.
bool available();

// Writes `window`'s _MOTIF_WM_HINTS for `buttons`: those buttons and their functions,
// moving, and no resizing by the border. Does nothing off X11.
void writeTitleButtons(QWidget& window, TitleButtons buttons);

} // namespace velorn::x11
