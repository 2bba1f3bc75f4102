#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

class QPrinter;

namespace velorn {

// The memo's text on paper: in the memo's font and colour, each line wrapped at the width
// of the page (on paper only), a page break where a page is full, and the page's number
// centred at its foot. Laid out one page at a time, a long line a piece at a time, so a
// text of any length prints in the memory of about one page.
//
// Characters that have no picture of their own print so that every face shows them: NUL
// and the other control characters (0 to 31 but TAB, and 127) in caret notation, "^@",
// "^A" to "^_" and "^?"; the five bytes Windows-1250 leaves undefined as their value in
// hex, "<81>". TAB moves to the next stop, one every eight average character widths.
class TextPrinting {
public:
    enum class Outcome { Printed, Cancelled, Failed };

    // After each finished page: its number and the bytes of the text printed so far.
    // Returns whether to go on; false calls the print off.
    using Progress = std::function<bool(int page, std::int64_t printed)>;

    TextPrinting(QFont font, QColor colour)
        : font_(std::move(font))
        , colour_(std::move(colour)) {}

    // Prints `text` (bytes in the memo's form: Windows-1250, lines joined by CR LF) on
    // `printer`. Failed: the printer could not be opened or a page not begun or ended.
    Outcome print(std::string_view text, QPrinter& printer, const Progress& progress) const;

    // A line of the text as it is put on paper.
    static QString printable(std::string_view line);

private:
    QFont font_;
    QColor colour_;
};

} // namespace velorn
