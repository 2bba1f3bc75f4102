#pragma once

#include "document/text_model.h"

#include <QFont>
#include <QString>

#include <array>
#include <cstdint>

namespace velorn {

// What each of the 256 bytes shows in a view's font and how far it moves the pen: the
// one owner of the advances, which the view hands to the model's widths. One byte is one
// character of the Windows-1250 table, drawn without shaping or kerning, so that every x
// is a sum of these advances.
class ByteGlyphs {
public:
    // The advances are in 1/64 px: Qt's own fixed point, so sums are exact.
    static constexpr std::int64_t Sub = 64;
    // A tab moves to the next stop, one every so many pixels whatever the font.
    static constexpr int TabStopPixels = 80;
    static constexpr unsigned char SoftHyphen = 0xAD;

    // Nothing measured until a font is set: every advance 0, lines 1 px high.
    ByteGlyphs() = default;
    explicit ByteGlyphs(const QFont& font) { setFont(font); }

    // Measures the 256 bytes in the font, underline and strike-out left out (the view
    // draws them over whole lines).
    void setFont(const QFont& font);

    const ByteAdvances& advances() const { return advances_; }
    std::int64_t advance(unsigned char byte) const { return advances_.advance[byte]; }
    // What the byte shows; empty for bytes that draw nothing (blanks, line ends, tabs).
    const QString& shown(unsigned char byte) const { return shown_[byte]; }
    // Whether the byte shows as the box of a control character, which only the shaping
    // font draws: each is drawn on its own in boxFont().
    bool boxed(unsigned char byte) const { return boxed_[byte]; }
    const QFont& textFont() const { return textFont_; }
    const QFont& boxFont() const { return boxFont_; }
    int lineHeight() const { return lineHeight_; }
    int ascent() const { return ascent_; }

private:
    ByteAdvances advances_;
    std::array<QString, 256> shown_;
    std::array<bool, 256> boxed_{};
    QFont textFont_;
    QFont boxFont_;
    int lineHeight_ = 1;
    int ascent_ = 1;
};

} // namespace velorn
