#include "ui/text_printing.h"

#include "document/text_model.h"
#include "ui/text_view.h"
#include "ui/windows1250.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace velorn {

namespace {

// The characters of a long line laid out at once: a few printed lines' worth.
constexpr std::int64_t PieceLength = 4096;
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

void TextPrinting::setUpPage(QPrinter& printer) {
    printer.setPageMargins(
        QMarginsF(MarginMillimetres, MarginMillimetres, MarginMillimetres, MarginMillimetres),
        QPageLayout::Millimeter);
}

TextPrinting::Outcome TextPrinting::print(const TextModel& model, QPrinter& printer,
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
    // A layout without a document takes the distance in pixels at 96 to the inch and
    // scales it to the resolution of its font, the printer's.
    option.setTabStopDistance(TextView::TabStopPixels);

    const std::int64_t total = model.size();
    int pageDone = 1;
    for (std::int64_t line = 0, lines = model.lineCount(); line < lines; ++line) {
        const std::int64_t start = model.lineStart(line);
        const std::int64_t length = model.lineLength(line);

        // A long line goes in pieces; the last printed line of a piece, perhaps cut short
        // by the piece's end, goes again at the start of the next one.
        QString carried;
        std::int64_t taken = 0;
        do {
            const std::int64_t pieceLength = std::min<std::int64_t>(length - taken, PieceLength);
            QString piece = carried + printable(model.bytes(start + taken, pieceLength));
            taken += pieceLength;
            const bool lastPiece = taken == length;

            QTextLayout layout(piece, font, &printer);
            layout.setTextOption(option);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            for (QTextLine next = layout.createLine(); next.isValid(); next = layout.createLine())
                next.setLineWidth(pages.width());
            layout.endLayout();

            const int laidOut = layout.lineCount();
            const int printed = lastPiece || laidOut < 2 ? laidOut : laidOut - 1;
            for (int i = 0; i < printed; ++i) {
                const QTextLine textLine = layout.lineAt(i);
                if (!pages.makeRoom(textLine.height()))
                    return Outcome::Failed;
                if (pages.number() != pageDone) {
                    if (progress && !progress(pageDone, std::min(total, start + taken))) {
                        printer.abort();
                        return Outcome::Cancelled;
                    }
                    pageDone = pages.number();
                }
                pages.draw(textLine);
            }
            carried = printed < laidOut ? piece.mid(layout.lineAt(printed).textStart()) : QString();
        } while (taken < length || !carried.isEmpty());
    }
    pages.finishPage();
    if (!painter.end())
        return Outcome::Failed;
    if (progress)
        progress(pageDone, total);
    return Outcome::Printed;
}

} // namespace velorn
