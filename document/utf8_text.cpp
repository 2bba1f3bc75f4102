/*
 * Decodes UTF-8 a byte at a time for two uses: a check that a text is well formed and convertible,
 * and a conversion to single bytes. Both pass ASCII straight through and hand the rest to their
 * own decoder, whose state lasts between calls, so a character may be split over pieces. The check
 * can be asked for its findings at any point, while a conversion needs finish() after the last
 * piece.
 */
#include "document/utf8_text.h"

namespace velorn {

namespace {

constexpr char32_t ByteOrderMark = 0xFEFF;

} // namespace

// The well-formed sequences of UTF-8, with the bounds of each second byte that keep out
// overlong forms (E0, F0), surrogates (ED) and characters above U+10FFFF (F4).
std::optional<char32_t> Utf8Decoder::take(std::uint8_t byte, bool& invalid) {
    if (needed_ > 0) {
        if (byte >= lowest_ && byte <= highest_) {
            // Each continuation byte adds six bits: for E2 82 AC, character_ goes 0x2, 0x82,
            // 0x20AC.
            character_ = (character_ << 6) | (byte & 0x3Fu);
            // Only the second byte has narrowed bounds; later ones may be anything from 80 to BF.
            lowest_ = 0x80;
            highest_ = 0xBF;
            if (--needed_ == 0)
                return character_;
            return std::nullopt;
        }
        // The sequence ends before its time; the byte may still begin one.
        invalid = true;
        // Falls through with `invalid` set, so one call can report an error and still return a
        // character: C3 41 returns 'A' on its second byte.
        needed_ = 0;
    }
    if (byte < 0x80)
        return byte;
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
        character_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed_ = 2;
        character_ = byte & 0x0Fu;
        if (byte == 0xE0)
            lowest_ = 0xA0;
        else if (byte == 0xED)
            highest_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed_ = 3;
        character_ = byte & 0x07u;
        if (byte == 0xF0)
            lowest_ = 0x90;
        else if (byte == 0xF4)
            highest_ = 0x8F;
    } else {
        // A continuation byte on its own, C0, C1 or F5 to FF.
        invalid = true;
    }
    return std::nullopt;
}

void Utf8Check::feed(std::string_view bytes) {
    // Once invalid, the text opens as bytes: nothing more to learn.
    if (!findings_.valid)
        return;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Mid-sequence, an ASCII byte must reach the decoder, which then sees that the sequence
        // broke off.
        if (byte < 0x80 && !decoder_.midSequence()) {
            atStart_ = false;
            continue;
        }
        bool invalid = false;
        const std::optional<char32_t> character = decoder_.take(byte, invalid);
        if (invalid) {
            findings_.valid = false;
            return;
        }
        if (!character)
            continue;
        // Only a completed character clears the flag, so a mark split over several pieces still
        // counts as first.
        const bool first = atStart_;
        atStart_ = false;
        if (*character < 0x80)
            continue;
        findings_.multiByte = true;
        if (first && *character == ByteOrderMark)
            findings_.byteOrderMark = true;
        else if (!characterByte_(*character))
            ++findings_.withoutByte;
    }
}

Utf8Findings Utf8Check::findings() const {
    // A copy, because an unfinished sequence is invalid only if the text ends here; a later piece
    // may complete it.
    Utf8Findings findings = findings_;
    if (decoder_.midSequence())
        findings.valid = false;
    return findings;
}

void Utf8Conversion::feed(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80 && !decoder_.midSequence()) {
            atStart_ = false;
            out += c;
            continue;
        }
        bool invalid = false;
        const std::optional<char32_t> character = decoder_.take(byte, invalid);
        if (invalid)
            out += '?';
        if (!character)
            continue;
        const bool first = atStart_;
        atStart_ = false;
        if (*character < 0x80) {
            out += static_cast<char>(*character);
            continue;
        }
        if (first && *character == ByteOrderMark)
            continue;
        const std::optional<std::uint8_t> converted = characterByte_(*character);
        out += converted ? static_cast<char>(*converted) : '?';
    }
}

void Utf8Conversion::finish(std::string& out) {
    if (decoder_.midSequence())
        out += '?';
    // Without this a second call would add another '?'.
    decoder_.reset();
}

} // namespace velorn
