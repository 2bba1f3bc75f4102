#pragma once

namespace velorn {

// Lets assistive technology read and edit the memo's own view through Qt's text
// interfaces: the text by range, the caret and the selection, offsets that count a line
// break as one character. Installed once; each call after the first does nothing.
void installTextViewAccessible();

} // namespace velorn
