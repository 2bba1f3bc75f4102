/*
 * Turns lone CR, lone LF and CR LF into CR LF and copies the rest unchanged. A CR that ends a
 * piece can't be judged yet, so it is held in a flag between calls to feed; finish must come after
 * the last piece, or a held CR is lost.
 */
#include "document/line_ends.h"

#include <cstddef>

namespace velorn {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

} // namespace

void LineEndNormaliser::feed(std::string_view bytes, std::string& out) {
    std::size_t at = 0;
    // An empty piece settles nothing, so the CR goes on waiting for the next byte.
    if (pendingCR_ && !bytes.empty()) {
        pendingCR_ = false;
        out += "\r\n";
        if (bytes.front() == LF)
            at = 1;
    }
    const std::size_t size = bytes.size();
    while (at < size) {
        // Runs between line ends are copied whole.
        std::size_t end = at;
        while (end < size && bytes[end] != CR && bytes[end] != LF)
            ++end;
        out.append(bytes.data() + at, end - at);
        if (end == size)
            break;
        if (bytes[end] == CR) {
            if (end + 1 == size) {
                pendingCR_ = true;
                break;
            }
            if (bytes[end + 1] == LF)
                ++end;
        }
        out += "\r\n";
        at = end + 1;
    }
}

void LineEndNormaliser::finish(std::string& out) {
    if (pendingCR_)
        out += "\r\n";
    pendingCR_ = false;
}

std::string normaliseLineEnds(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    LineEndNormaliser normaliser;
    normaliser.feed(bytes, result);
    normaliser.finish(result);
    return result;
}

} // namespace velorn
