#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include <string>
#include <string_view>

namespace velorn {

// The document is bytes; the memo shows them through the Windows-1250 table, in which
// the five undefined bytes stand for U+0081, U+0083, U+0088, U+0090 and U+0098 and the
// byte 0 shows as U+2400, so every byte value survives a round trip.
QString decodeWindows1250(std::string_view bytes);
// The same with each CR LF as one LF, in one pass: the text that other programs and
// assistive technology get.
QString decodeWindows1250Lines(std::string_view bytes);
// Characters outside the table become '?'. The paragraph and line separators that the
// editor keeps between lines become CR LF.
std::string encodeWindows1250(QStringView text);

// The byte of a character in the table, or none; none for the symbol that shows the byte
// 0, which stands for that byte only on screen. For text converted into the table.
std::optional<std::uint8_t> windows1250Byte(char32_t character);

// Whether text that enters the editor (typed, pasted, dropped, committed by an input
// method or inserted by assistive technology) may hold the UTF-16 unit as it stands:
// the table gives it a byte of its own, and it is not the symbol that shows the byte 0,
// which only a loaded NUL byte puts there. The editor's line breaks may stand too.
bool enterableInWindows1250(QChar unit);
// The text as the editor takes it in: every character that is not enterable becomes one
// '?' (a surrogate pair is one character).
QString keptToWindows1250(QStringView text);

} // namespace velorn
