#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velorn {

// The byte a character has in the memo's character set, or none. Given by the layer that
// owns the table, so that the table stays in one place.
using CharacterByte = std::optional<std::uint8_t> (*)(char32_t);

// What a check of a file's bytes against UTF-8 found.
struct Utf8Findings {
    // Every byte belongs to a well-formed sequence (no overlong form, no surrogate,
    // nothing above U+10FFFF, no sequence cut short at the end).
    bool valid = true;
    // At least one character of more than one byte (the byte order mark among them).
    bool multiByte = false;
    bool byteOrderMark = false;
    // Characters that the memo's character set has no byte for, the byte order mark
    // apart: each would become '?'.
    std::int64_t withoutByte = 0;

    // A text that is UTF-8 and reads differently as Windows-1250: pure ASCII reads the
    // same either way.
    bool isUtf8Text() const { return valid && multiByte; }
};

// One UTF-8 character decoded at a time over bytes that arrive in pieces.
class Utf8Decoder {
public:
    // Takes one byte; returns the character it completes, or none. Sets `invalid` when
    // the byte cannot continue or begin a sequence; a byte that cannot continue one is
    // then taken again as a beginning.
    std::optional<char32_t> take(std::uint8_t byte, bool& invalid);
    // Whether a sequence is begun and not complete.
    bool midSequence() const { return needed_ > 0; }
    void reset() { needed_ = 0; }

private:
    char32_t character_ = 0;
    int needed_ = 0;
    std::uint8_t lowest_ = 0x80;
    std::uint8_t highest_ = 0xBF;
};

// Checks a text as it is read: whether it is UTF-8, and what a conversion would lose.
class Utf8Check {
public:
    explicit Utf8Check(CharacterByte characterByte)
        : characterByte_(characterByte) {}
    void feed(std::string_view bytes);
    // What the bytes fed so far show, taken as the whole text.
    Utf8Findings findings() const;

private:
    CharacterByte characterByte_;
    Utf8Decoder decoder_;
    Utf8Findings findings_;
    bool atStart_ = true;
};

// UTF-8 turned into the memo's bytes as it arrives: a byte order mark at the start is
// dropped, a character without a byte becomes '?', ASCII (NUL, CR and LF among it) stays
// as it is, so the line rules apply afterwards as to any file. A byte that is not UTF-8
// after all (the file changed after its check) becomes '?' too.
class Utf8Conversion {
public:
    explicit Utf8Conversion(CharacterByte characterByte)
        : characterByte_(characterByte) {}
    void feed(std::string_view bytes, std::string& out);
    // The end of the text: a sequence cut short becomes '?'.
    void finish(std::string& out);

private:
    CharacterByte characterByte_;
    Utf8Decoder decoder_;
    bool atStart_ = true;
};

} // namespace velorn
