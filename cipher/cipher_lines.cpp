#include "cipher_lines.h"

#include "cipher_key.h"
#include "errors.h"

#include <algorithm>
#include <limits>

namespace velorn {

std::uint8_t shiftByte(std::uint8_t byte, bool Encrypt) {
    // Unsigned arithmetic wraps modulo 256 once cut back to eight bits.
    return static_cast<std::uint8_t>(Encrypt ? byte - CipherKey : byte + CipherKey);
}

namespace {

// What every byte gains, modulo 256: minus the key to encipher, the key to decipher.
std::uint8_t shiftDelta(bool Encrypt) {
    return Encrypt ? static_cast<std::uint8_t>(-CipherKey) : CipherKey;
}

} // namespace

void shiftBytes(std::string& bytes, bool Encrypt) {
    const std::uint8_t delta = shiftDelta(Encrypt);
    std::ranges::transform(bytes, bytes.begin(), [delta](char c) {
        return static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + delta));
    });
}

std::optional<std::int64_t> progressPercent(std::int64_t byteCount,
                                            std::optional<std::int64_t> TotalSize) {
    if (!TotalSize || *TotalSize <= 0)
        return std::nullopt;
    if (byteCount <= std::numeric_limits<std::int64_t>::max() / 100)
        return byteCount * 100 / *TotalSize;
    // Beyond that, formed wider than 64 bits, so that no count can overflow it.
    __extension__ using Wide = __int128;
    const Wide percent = Wide(byteCount) * 100 / *TotalSize;
    return percent > std::numeric_limits<std::int64_t>::max()
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(percent);
}

void CipherLines(TextFile& Input, TextFile& Output, bool Encrypt,
                 std::optional<std::int64_t> TotalSize, const std::string& ReadFailureText,
                 const std::string& WriteFailureText, bool& ErrorFlag,
                 const JobServices& services) {
    const std::uint8_t delta = shiftDelta(Encrypt);
    std::int64_t byteCount = 0;
    // Both lines keep their capacity from line to line: no allocation once the longest
    // line so far has been seen.
    std::string inputLine;
    std::string outputLine;

    // Not guarded: a failure here leaves the loop and reaches the caller.
    while (!Input.endOfInput()) {
        try {
            Input.readLine(inputLine);
            Input.skipLineEnd();
            Input.raiseRecordedError();
        } catch (const Error&) {
            // What was read of the line before the failure goes on as a line.
            services.messages.ShowError(ReadFailureText);
        }

        services.eventLoop.turn();

        // The output line is the input line shifted, made in one pass over it.
        outputLine.resize(inputLine.size());
        std::ranges::transform(inputLine, outputLine.begin(), [delta](char c) {
            return static_cast<char>(
                static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + delta));
        });
        byteCount += static_cast<std::int64_t>(inputLine.size()) + 2;

        if (const auto percent = progressPercent(byteCount, TotalSize))
            services.gauge.setProgress(*percent);

        try {
            Output.writeBytes(outputLine);
            Output.writeLineEnd();
            Output.raiseRecordedError();
        } catch (const Error&) {
            services.messages.ShowError(WriteFailureText);
            ErrorFlag = true;
        }
    }
}

} // namespace velorn
