/*
 * Fills three tables indexed by byte value: each byte is decoded to its character, folded, and
 * encoded back to a byte. A folded character that has no byte leaves the byte as it was, so each
 * entry is usable as it stands.
 */
#include "ui/search_folding.h"

#include "ui/text_motion.h"
#include "ui/windows1250.h"

#include <QChar>
#include <QString>

#include <cstddef>

namespace velorn {

namespace {

QChar characterOf(int byte) {
    const char ch = static_cast<char>(byte);
    return decodeWindows1250(std::string_view(&ch, 1)).at(0);
}

// The byte of a character that the table holds, else the byte itself.
std::uint8_t byteOr(char32_t character, int byte) {
    return windows1250Byte(character).value_or(static_cast<std::uint8_t>(byte));
}

// The letter without its marks: canonical decompositions followed to their first part.
char32_t baseLetter(QChar letter) {
    char32_t base = letter.unicode();
    for (;;) {
        const QChar each(base);
        if (each.decompositionTag() != QChar::Canonical)
            return base;
        const QString parts = each.decomposition();
        // 'č' gives 'c' and a combining caron, and 'c' ends the loop; 'ł' has no canonical
        // decomposition and stays itself.
        if (parts.isEmpty() || parts.at(0).isSurrogate())
            return base;
        base = parts.at(0).unicode();
    }
}

} // namespace

SearchFolding windows1250SearchFolding() {
    SearchFolding folding;
    for (int byte = 0; byte < 256; ++byte) {
        const auto at = static_cast<std::size_t>(byte);
        const QChar shown = characterOf(byte);
        folding.caseFold[at] = byteOr(shown.toLower().unicode(), byte);
        // Marks go but case stays: 'Č' (0xC8) becomes 'C' here and 'č' (0xE8) in caseFold.
        folding.markFold[at] =
            shown.isLetter() ? byteOr(baseLetter(shown), byte) : static_cast<std::uint8_t>(byte);
        folding.wordClass[at] =
            static_cast<std::uint8_t>(motion::wordClass(static_cast<char>(byte)));
    }
    return folding;
}

} // namespace velorn
