#include "cipher/cipher_lines.h"

#include "cipher/cipher_key.h"
#include "textfile/errors.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace velorn {

void shiftBytes(std::string& bytes, bool encrypt) {
    // What every byte gains, modulo 256: minus the key to encipher, the key to decipher.
    const std::uint8_t delta = encrypt ? static_cast<std::uint8_t>(-CipherKey) : CipherKey;
    std::ranges::transform(bytes, bytes.begin(), [delta](char c) {
        return static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + delta));
    });
}

namespace {

constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();

// a + b, or Largest when it would pass it; both not negative.
std::int64_t saturatedSum(std::int64_t a, std::int64_t b) {
    return a > Largest - b ? Largest : a + b;
}

// a * b, or Largest when it would pass it; both not negative.
std::int64_t saturatedProduct(std::int64_t a, std::int64_t b) {
    return a != 0 && b > Largest / a ? Largest : a * b;
}

// part * factor / whole rounded down, for 0 <= part < whole and factor >= 0, in 64 bits:
// the product is built bit by bit of `factor`, keeping only its rest below `whole`.
std::int64_t fractionOf(std::int64_t part, std::int64_t factor, std::int64_t whole) {
    const auto p = static_cast<std::uint64_t>(part);
    const auto w = static_cast<std::uint64_t>(whole);
    const auto f = static_cast<std::uint64_t>(factor);
    std::uint64_t quotient = 0;
    std::uint64_t rest = 0; // below w < 2^63, so twice it and rest + p still fit
    for (int bit = std::bit_width(f) - 1; bit >= 0; --bit) {
        quotient *= 2;
        rest *= 2;
        if (rest >= w) {
            rest -= w;
            ++quotient;
        }
        if ((f >> bit) & 1U) {
            rest += p;
            if (rest >= w) {
                rest -= w;
                ++quotient;
            }
        }
    }
    return static_cast<std::int64_t>(quotient);
}

// count * 100 / total rounded down, Largest when beyond it; count >= 0, total > 0.
// Divided first, so that no product passes 64 bits.
std::int64_t hundredfold(std::int64_t count, std::int64_t total) {
    return saturatedSum(saturatedProduct(count / total, 100),
                        fractionOf(count % total, 100, total));
}

// The smallest count whose percentage of `total` reaches `percent`: percent * total / 100
// rounded up, Largest when beyond it; both not negative. With percent = 100a + b and
// total = 100c + d, that is a * total + b * c + (b * d + 99) / 100.
std::int64_t countAtPercent(std::int64_t percent, std::int64_t total) {
    const std::int64_t a = percent / 100;
    const std::int64_t b = percent % 100;
    const std::int64_t c = total / 100;
    const std::int64_t d = total % 100;
    return saturatedSum(saturatedSum(saturatedProduct(a, total), b * c), (b * d + 99) / 100);
}

// The progress of one run: the percentage only changes when the byte count reaches the
// next threshold, so a line costs a comparison, not a division.
class Progress {
public:
    explicit Progress(std::optional<std::int64_t> totalSize)
        : total_(totalSize && *totalSize > 0 ? *totalSize : 0) {}

    // Empty when there is no usable size.
    std::optional<std::int64_t> after(std::int64_t byteCount) {
        if (total_ == 0)
            return std::nullopt;
        if (byteCount >= nextChange_) {
            percent_ = *progressPercent(byteCount, total_);
            // The smallest count whose percentage is above this one.
            nextChange_ = countAtPercent(saturatedSum(percent_, 1), total_);
        }
        return percent_;
    }

private:
    std::int64_t total_;
    std::int64_t percent_ = 0;
    std::int64_t nextChange_ = 0;
};

} // namespace

std::optional<std::int64_t> progressPercent(std::int64_t byteCount,
                                            std::optional<std::int64_t> totalSize) {
    if (!totalSize || *totalSize <= 0)
        return std::nullopt;
    if (byteCount <= std::numeric_limits<std::int64_t>::max() / 100)
        return byteCount * 100 / *totalSize;
    // Beyond that, divided first, so that no count can overflow it.
    return hundredfold(byteCount, *totalSize);
}

LinesRead cipherLines(TextFile& input, TextFile& output, bool encrypt,
                      std::optional<std::int64_t> totalSize, const std::string& readFailureText,
                      const std::string& writeFailureText, ErrorFlag& errorFlag,
                      const JobServices& services) {
    std::int64_t byteCount = 0;
    Progress progress(totalSize);
    // The line keeps its capacity from line to line: no allocation once the longest line
    // so far has been seen. It is shifted in place and written as the output line.
    std::string line;
    LinesRead read;
    // One cause, one message: a target that cannot be written fails at every line, and
    // a box per line would leave the user no way out. Later failures only count.
    bool writeFailureShown = false;

    // What was read of the line before a failure goes on as a line.
    const auto readFailed = [&] {
        if (read.everyLineWhole)
            services.messages.showError(readFailureText);
        read.everyLineWhole = false;
    };

    // Not guarded: a failure here leaves the loop and reaches the caller.
    while (!input.endOfInput()) {
        try {
            input.readLine(line);
            input.skipLineEnd();
            input.raiseRecordedError();
        } catch (const Error&) {
            readFailed();
        } catch (const std::bad_alloc&) {
            // A line longer than the memory left holds: the next read takes up the rest.
            readFailed();
        }

        services.eventLoop.turn();

        shiftBytes(line, encrypt);
        byteCount += static_cast<std::int64_t>(line.size()) + 2;

        if (const auto percent = progress.after(byteCount))
            services.gauge.setProgress(*percent);

        try {
            output.writeBytes(line);
            output.writeLineEnd();
            output.raiseRecordedError();
        } catch (const Error&) {
            if (!writeFailureShown)
                services.messages.showError(writeFailureText);
            writeFailureShown = true;
            errorFlag.set();
        }
        // Called off: what is written stays, and the job learns that it is not all.
        if (services.eventLoop.jobCalledOff()) {
            read.calledOff = true;
            break;
        }
    }
    const TextFile::InputEnd end = input.whereInputEnded();
    read.toTheEnd = end != TextFile::InputEnd::BeforeTheEnd;
    read.finalEndMark = end == TextFile::InputEnd::FinalEndMark;
    return read;
}

} // namespace velorn
