#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QPrinter;

namespace velorn {

class TextModel;

// The memo's text on paper: in the memo's font, each line wrapped at the width of the page
// (on paper only), a page break where a page is full, and the page's number centred at its
// foot. Paper is white, so the text prints in the colour the user chose, black when none
// was chosen, whatever the screen's palette. The text is read from its model a line at a
// time, a long line a piece at a time, and laid out one page at a time, so a text of any
// length prints in the memory of about one page; no copy of the whole text is made.
//
// Characters that have no picture of their own print so that every face shows them: NUL
// and the other control characters (0 to 31 but TAB, and 127) in caret notation, "^@",
// "^A" to "^_" and "^?"; the five bytes Windows-1250 leaves undefined as their value in
// hex, "<81>". TAB moves to the next stop, as on screen: one every
// TextView::TabStopPixels at 96 pixels to the inch (80 px, 60 pt), whatever the font.
class TextPrinting {
public:
    enum class Outcome { Printed, Cancelled, Failed };

    // The margins on every side of the paper.
    static constexpr qreal MarginMillimetres = 20;

    // After each finished page: its number and the bytes of the text printed so far.
    // Returns whether to go on; false calls the print off.
    using Progress = std::function<bool(int page, std::int64_t printed)>;

    TextPrinting(QFont font, const std::optional<QColor>& chosenColour)
        : font_(std::move(font))
        , colour_(chosenColour.value_or(QColor(Qt::black))) {}

    // The page the text is printed on: its margins, set before the print dialog, so that
    // the dialog's page setup shows them.
    static void setUpPage(QPrinter& printer);

    // Prints the text of `model` (Windows-1250, lines joined by CR LF) on `printer`.
    // Failed: the printer could not be opened or a page not begun or ended.
    Outcome print(const TextModel& model, QPrinter& printer, const Progress& progress) const;

    // A line of the text as it is put on paper.
    static QString printable(std::string_view line);

private:
    QFont font_;
    QColor colour_;
};

} // namespace velorn
