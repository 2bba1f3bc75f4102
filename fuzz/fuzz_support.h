#pragma once

// What the fuzzers share: the reader of their input, the way they stop on a mismatch, and
// the plain models' pieces that more than one of them needs.
#include "document/text_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzing {

// Stops the run where the code under test and its plain model disagree.
[[noreturn]] inline void mismatch(const char* what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

// Reads the fuzzer's input as a stream of small numbers; past its end, every read is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size) {}
    bool empty() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned word() { return byte() | (byte() << 8); }
    std::string bytes(std::size_t count) {
        count = std::min(count, size_ - std::min(at_, size_));
        std::string result(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return result;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Lone CR and lone LF become CR LF, as the text model's load makes them.
inline std::string normalised(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// Collects what the text model writes out.
class Sink : public velorn::ByteSink {
public:
    void write(std::string_view piece) override { text.append(piece); }
    std::string text;
};

} // namespace fuzzing
