#include "ui/text_printing.h"

#include "ui/windows1250.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace velorn {

namespace {

// The characters of a long line laid out at once: a few printed lines' worth.
constexpr qsizetype PieceLength = 4096;
constexpr int TabStopWidths = 8;
// How the table shows the byte 0 on screen.
constexpr char16_t NulSymbol = 0x2400;

// The page as it is filled: a line at a time, the number at the foot when it is full.
class Pages {
public:
    Pages(QPainter& painter, QPrinter& printer, const QFont& font)
        : painter_(painter)
        , printer_(printer)
        , width_(printer.width()) {
        const QFontMetricsF metrics(font, &printer);
        footer_ = metrics.height() * 2;
        bodyHeight_ = std::max(metrics.height(), printer.height() - footer_);
    }

    qreal width() const { return width_; }
    int number() const { return number_; }

    // Room for a line of `height`, on a new page when this one is full. False when the
    // new page could not be begun.
    bool makeRoom(qreal height) {
        if (y_ == 0 || y_ + height <= bodyHeight_)
            return true;
        finishPage();
        if (!printer_.newPage())
            return false;
        ++number_;
        y_ = 0;
        return true;
    }

    void draw(const QTextLine& line) {
        line.draw(&painter_, QPointF(0, y_ - line.y()));
        y_ += line.height();
    }

    void finishPage() {
        const QRectF foot(0, bodyHeight_, width_, footer_);
        painter_.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom, QString::number(number_));
    }

private:
    QPainter& painter_;
    QPrinter& printer_;
    qreal width_;
    qreal footer_ = 0;
    qreal bodyHeight_ = 0;
    qreal y_ = 0;
    int number_ = 1;
};

} // namespace

QString TextPrinting::printable(std::string_view line) {
    const QString decoded = decodeWindows1250(line);
    QString text;
    text.reserve(decoded.size());
    for (const QChar ch : decoded) {
        const char16_t unit = ch.unicode();
        if (unit == NulSymbol) {
            text += u"^@";
        } else if (unit < 0x20 && unit != u'\t') {
            text += u'^';
            text += QChar(char16_t(unit + 0x40));
        } else if (unit == 0x7F) {
            text += u"^?";
        } else if (unit >= 0x80 && unit < 0xA0) {
            text += QStringLiteral("<%1>").arg(int(unit), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            text += ch;
        }
    }
    return text;
}

TextPrinting::Outcome TextPrinting::print(std::string_view text, QPrinter& printer,
                                          const Progress& progress) const {
    QPainter painter;
    if (!painter.begin(&printer))
        return Outcome::Failed;
    // The font's point size on the printer's own resolution.
    const QFont font(font_, &printer);
    painter.setFont(font);
    painter.setPen(colour_);
    Pages pages(painter, printer, font);

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font, &printer).averageCharWidth() * TabStopWidths);

    int pageDone = 1;
    std::size_t at = 0;
    bool more = true;
    while (more) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
            more = false;
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 2;

        // A long line goes in pieces; the last printed line of a piece, perhaps cut short
        // by the piece's end, goes again at the start of the next one.
        QString carried;
        std::size_t taken = 0;
        do {
            const std::size_t length =
                std::min(line.size() - taken, static_cast<std::size_t>(PieceLength));
            QString piece = carried + printable(line.substr(taken, length));
            taken += length;
            const bool lastPiece = taken == line.size();

            QTextLayout layout(piece, font, &printer);
            layout.setTextOption(option);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            for (QTextLine next = layout.createLine(); next.isValid(); next = layout.createLine())
                next.setLineWidth(pages.width());
            layout.endLayout();

            const int lines = layout.lineCount();
            const int printed = lastPiece || lines < 2 ? lines : lines - 1;
            for (int i = 0; i < printed; ++i) {
                const QTextLine textLine = layout.lineAt(i);
                if (!pages.makeRoom(textLine.height()))
                    return Outcome::Failed;
                if (pages.number() != pageDone) {
                    const std::int64_t done = static_cast<std::int64_t>(std::min(
                        text.size(), static_cast<std::size_t>(line.data() - text.data()) + taken));
                    if (progress && !progress(pageDone, done)) {
                        printer.abort();
                        return Outcome::Cancelled;
                    }
                    pageDone = pages.number();
                }
                pages.draw(textLine);
            }
            carried = printed < lines ? piece.mid(layout.lineAt(printed).textStart()) : QString();
        } while (taken < line.size() || !carried.isEmpty());
    }
    pages.finishPage();
    if (!painter.end())
        return Outcome::Failed;
    if (progress)
        progress(pageDone, static_cast<std::int64_t>(text.size()));
    return Outcome::Printed;
}

} // namespace velorn
