#include "cipher/cipher_lines.h"

#include "cipher/cipher_key.h"
#include "textfile/errors.h"

#include <algorithm>
#include <limits>
#include <new>

namespace velorn {

void shiftBytes(std::string& bytes, bool Encrypt) {
    // What every byte gains, modulo 256: minus the key to encipher, the key to decipher.
    const std::uint8_t delta = Encrypt ? static_cast<std::uint8_t>(-CipherKey) : CipherKey;
    std::ranges::transform(bytes, bytes.begin(), [delta](char c) {
        return static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + delta));
    });
}

namespace {

__extension__ using Wide = __int128;

std::int64_t clampTo64(Wide value) {
    return value > std::numeric_limits<std::int64_t>::max()
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(value);
}

// The progress of one run: the percentage only changes when the byte count reaches the
// next threshold, so a line costs a comparison, not a division.
class Progress {
public:
    explicit Progress(std::optional<std::int64_t> TotalSize)
        : total_(TotalSize && *TotalSize > 0 ? *TotalSize : 0) {}

    // Empty when there is no usable size.
    std::optional<std::int64_t> after(std::int64_t byteCount) {
        if (total_ == 0)
            return std::nullopt;
        if (byteCount >= nextChange_) {
            percent_ = *progressPercent(byteCount, total_);
            // The smallest count whose percentage is above this one.
            nextChange_ = clampTo64((Wide(percent_ + 1) * total_ + 99) / 100);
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
                                            std::optional<std::int64_t> TotalSize) {
    if (!TotalSize || *TotalSize <= 0)
        return std::nullopt;
    if (byteCount <= std::numeric_limits<std::int64_t>::max() / 100)
        return byteCount * 100 / *TotalSize;
    // Beyond that, formed wider than 64 bits, so that no count can overflow it.
    return clampTo64(Wide(byteCount) * 100 / *TotalSize);
}

LinesRead CipherLines(TextFile& Input, TextFile& Output, bool Encrypt,
                      std::optional<std::int64_t> TotalSize, const std::string& ReadFailureText,
                      const std::string& WriteFailureText, bool& ErrorFlag,
                      const JobServices& services) {
    std::int64_t byteCount = 0;
    Progress progress(TotalSize);
    // The line keeps its capacity from line to line: no allocation once the longest line
    // so far has been seen. It is shifted in place and written as the output line.
    std::string line;
    LinesRead read;

    // What was read of the line before a failure goes on as a line.
    const auto readFailed = [&] {
        services.messages.ShowError(ReadFailureText);
        read.everyLineWhole = false;
    };

    // Not guarded: a failure here leaves the loop and reaches the caller.
    while (!Input.endOfInput()) {
        try {
            Input.readLine(line);
            Input.skipLineEnd();
            Input.raiseRecordedError();
        } catch (const Error&) {
            readFailed();
        } catch (const std::bad_alloc&) {
            // A line longer than the memory left holds: the next read takes up the rest.
            readFailed();
        }

        services.eventLoop.turn();

        shiftBytes(line, Encrypt);
        byteCount += static_cast<std::int64_t>(line.size()) + 2;

        if (const auto percent = progress.after(byteCount))
            services.gauge.setProgress(*percent);

        try {
            Output.writeBytes(line);
            Output.writeLineEnd();
            Output.raiseRecordedError();
        } catch (const Error&) {
            services.messages.ShowError(WriteFailureText);
            ErrorFlag = true;
        }
    }
    read.toTheEnd = Input.endedAtEndOfData();
    return read;
}

} // namespace velorn
