#pragma once

#include "services/error_flag.h"
#include "services/services.h"
#include "textfile/text_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velorn {

// Shifts every byte in place: down by CipherKey to encipher, up to decipher.
void shiftBytes(std::string& bytes, bool encrypt);

// The gauge's percentage after `byteCount` bytes of `totalSize`, formed in 64 bits;
// empty when there is no usable size (then the gauge stays where it is).
std::optional<std::int64_t> progressPercent(std::int64_t byteCount,
                                            std::optional<std::int64_t> totalSize);

// What a run of `cipherLines` read of its input.
struct LinesRead {
    // No read failed (out of memory on a line included): every line went through whole.
    bool everyLineWhole = true;
    // The loop stopped at the physical end of the input, not at a byte 26 before it; a
    // single final byte 26, the old end-of-text mark, counts as the end.
    bool toTheEnd = true;
    // That final byte 26 was there: the loop wrote nothing for it.
    bool finalEndMark = false;
    // The loop was called off before the end (EventLoopTurn::jobCalledOff).
    bool calledOff = false;
    // All of the input went through the loop.
    bool complete() const { return everyLineWhole && toTheEnd && !calledOff; }
};

// Reads every line of `input`, shifts its bytes and writes them with CR LF to `output`,
// moving the gauge and turning the event loop once per line. The first failed read and
// the first failed write of the run show their text; later ones show nothing. The loop
// goes on either way, and every failed write sets `errorFlag`. A failure of the
// end-of-input test throws IoError to the caller.
LinesRead cipherLines(TextFile& input, TextFile& output, bool encrypt,
                      std::optional<std::int64_t> totalSize, const std::string& readFailureText,
                      const std::string& writeFailureText, ErrorFlag& errorFlag,
                      const JobServices& services);

} // namespace velorn
