#include "ui/byte_glyphs.h"

#include "ui/windows1250.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace velorn {

// The font without shaping or kerning, so that each byte has one advance, which the
// table keeps for all 256.
void ByteGlyphs::setFont(const QFont& font) {
    textFont_ = font;
    textFont_.setStyleStrategy(QFont::PreferNoShaping);
    textFont_.setKerning(false);
    textFont_.setUnderline(false);
    textFont_.setStrikeOut(false);
    // Measured one character at a time, where shaping changes nothing: without it the
    // control characters would have no width, and their boxes show.
    boxFont_ = textFont_;
    boxFont_.setStyleStrategy(QFont::PreferDefault);
    const QFontMetricsF metrics(boxFont_);
    for (int byte = 0; byte < 256; ++byte) {
        const char ch = static_cast<char>(byte);
        const QString shown = decodeWindows1250(std::string_view(&ch, 1));
        std::int64_t advance = std::llround(metrics.horizontalAdvance(shown) * Sub);
        QString drawn = shown;
        switch (byte) {
        case '\t':
        case '\n':
        case '\r':
        case '\f':
        case SoftHyphen:
            advance = 0;
            drawn.clear();
            break;
        case ' ':
        case 0xA0:
            drawn.clear();
            break;
        default:
            break;
        }
        advances_.advance[static_cast<std::size_t>(byte)] = std::max<std::int64_t>(advance, 0);
        boxed_[static_cast<std::size_t>(byte)] =
            !drawn.isEmpty() && drawn.at(0).category() == QChar::Other_Control;
        shown_[static_cast<std::size_t>(byte)] = drawn;
    }
    advances_.tabStop = TabStopPixels * Sub;
    // A line is as high as the highest ascent and the deepest descent together, rounded up,
    // of the fonts that draw the characters: the text font and those that stand in for the
    // characters it lacks, as a text document lays them out.
    const QFontMetricsF whole(textFont_);
    qreal ascent = whole.ascent();
    qreal descent = whole.descent();
    QString drawnCharacters;
    for (std::size_t byte = 0; byte < shown_.size(); ++byte)
        if (!boxed_[byte])
            drawnCharacters += shown_[byte];
    QTextLayout layout(drawnCharacters, textFont_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs) {
        ascent = std::max(ascent, run.rawFont().ascent());
        descent = std::max(descent, run.rawFont().descent());
    }
    lineHeight_ = std::max(1, qCeil(ascent + descent));
    ascent_ = qRound(ascent);
}

} // namespace velorn
