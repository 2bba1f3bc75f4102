#pragma once

#include "ui/windows1250.h"

#include <cstddef>
#include <string>

// The documents the benchmarks open and save: lines of 78 bytes of ordinary Czech text
// in Windows-1250 and CR LF, `bytes` long or a little more.
inline std::string makeText(std::size_t bytes) {
    const std::string words = velorn::encodeWindows1250(
        u"Příliš žluťoučký kůň úpěl ďábelské ódy; the quick brown fox jumps over ");
    std::string text;
    text.reserve(bytes + 80);
    std::size_t at = 0;
    while (text.size() < bytes) {
        for (int i = 0; i < 78; ++i)
            text.push_back(words[at++ % words.size()]);
        text += "\r\n";
    }
    return text;
}

// One line of `bytes` bytes of the same words, with no line end anywhere.
inline std::string makeLine(std::size_t bytes) {
    std::string text = makeText(bytes);
    for (char& byte : text) {
        if (byte == '\r' || byte == '\n')
            byte = ' ';
    }
    text.resize(bytes);
    return text;
}
