/*
 * Converts between Windows-1250 bytes and UTF-16 text through two tables, the second computed at
 * compile time by inverting the first, so an edit to toUnicode changes both directions. Decoding
 * indexes toUnicode by byte and encoding indexes fromUnicode by UTF-16 unit. '?' in fromUnicode
 * means both the real question mark and "no byte", so the lookups that must tell these apart
 * compare the input as well. The functions keep no state between calls.
 */
#include "ui/windows1250.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velorn {

namespace {

// Byte to character. The byte 0 shows as the visible symbol for NUL, and the five bytes
// that Windows-1250 leaves undefined stand for the C1 controls of the same value.
// clang-format off
constexpr std::array<char16_t, 256> toUnicode = {
    0x2400, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 0x00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 0x08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 0x10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 0x78
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};
// clang-format on

// Character to byte: every character of the table back to its byte, '?' for the rest.
constexpr std::array<std::uint8_t, 65536> makeFromUnicode() {
    std::array<std::uint8_t, 65536> table{};
    for (auto& byte : table)
        byte = '?';
    // The 256 characters must stay distinct: a duplicate would let the higher byte win and break
    // the round trip of the lower one. U+0000 is not in the table, since byte 0 maps to U+2400, so
    // it keeps the '?' fill.
    for (unsigned byte = 0; byte < 256; ++byte)
        table[toUnicode[byte]] = static_cast<std::uint8_t>(byte);
    return table;
}

// One entry for each possible UTF-16 unit, so a lookup by char16_t needs no bounds check.
constexpr std::array<std::uint8_t, 65536> fromUnicode = makeFromUnicode();

constexpr char16_t ParagraphSeparator = 0x2029;
constexpr char16_t LineSeparator = 0x2028;

} // namespace

QString decodeWindows1250(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    // The cast to an unsigned byte matters where char is signed: 0x80 would otherwise become a
    // negative index instead of 128, the entry for U+20AC.
    for (const char byte : bytes)
        *out++ = toUnicode[static_cast<std::uint8_t>(byte)];
    return text;
}

QString decodeWindows1250Lines(std::string_view bytes) {
    // Sized for the case without any CR LF; each pair leaves one unit unused, which the final
    // truncate cuts off.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = begin;
    const std::size_t size = bytes.size();
    for (std::size_t at = 0; at < size; ++at) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        // Only a CR directly before LF is dropped; a lone or final CR stays as U+000D. The bytes
        // CR CR LF thus give U+000D U+000A.
        if (byte == '\r' && at + 1 < size && bytes[at + 1] == '\n')
            continue;
        *out++ = toUnicode[byte];
    }
    text.truncate(out - begin);
    return text;
}

std::string encodeWindows1250(QStringView text) {
    const auto isLineBreak = [](QChar ch) {
        return ch.unicode() == ParagraphSeparator || ch.unicode() == LineSeparator;
    };
    // Each unit gives one byte and each separator one more, so the buffer has its exact size
    // before the unchecked writes below. For example, 'a', U+2029, 'b' is 3 units plus 1 break,
    // giving 4 bytes.
    const auto breaks = std::count_if(text.begin(), text.end(), isLineBreak);
    std::string bytes(static_cast<std::size_t>(text.size() + breaks), '\0');
    char* out = bytes.data();
    for (const QChar ch : text) {
        if (isLineBreak(ch)) {
            // A line break of the editor, whose only form in bytes is CR LF.
            *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = static_cast<char>(fromUnicode[ch.unicode()]);
        }
    }
    return bytes;
}

std::optional<std::uint8_t> windows1250Byte(char32_t character) {
    // The range check must come before the lookup, because a char32_t can exceed the table's last
    // index, 0xFFFF.
    if (character > 0xFFFF || character == toUnicode[0])
        return std::nullopt;
    const std::uint8_t byte = fromUnicode[character];
    if (byte == '?' && character != U'?')
        return std::nullopt;
    return byte;
}

bool enterableInWindows1250(QChar unit) {
    const char16_t ch = unit.unicode();
    // Tested first because the separators have no byte in the table and would be refused below.
    if (ch == ParagraphSeparator || ch == LineSeparator)
        return true;
    return ch != toUnicode[0] && (fromUnicode[ch] != '?' || ch == u'?');
}

QString keptToWindows1250(QStringView text) {
    QString kept;
    // Each pass appends one unit and consumes one or two, so the result never outgrows this
    // reservation.
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (enterableInWindows1250(unit)) {
            kept.append(unit);
            continue;
        }
        // Skips the low half so that a pair gives a single '?': 'a', a pair, 'b' is 4 units and
        // becomes "a?b". An unpaired surrogate also becomes one '?', and the unit after it is
        // examined on its own.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        kept.append(u'?');
    }
    return kept;
}

} // namespace velorn
