#pragma once

#include <string>
#include <string_view>

namespace velorn {

// Lone CR and lone LF become CR LF; CR LF stays.
std::string normaliseLineEnds(std::string_view bytes);

// The same rule over a text that arrives in pieces: a CR at the end of a piece waits
// for the next one, so CR LF is never split between two pieces of the result.
class LineEndNormaliser {
public:
    // Appends the normalised form of `bytes` to `out`.
    void feed(std::string_view bytes, std::string& out);
    // The end of the text: a CR still waiting becomes CR LF.
    void finish(std::string& out);

private:
    bool pendingCR_ = false;
};

} // namespace velorn
