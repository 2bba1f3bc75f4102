#pragma once

// The gap buffer, its line index and any number of width indexes, driven as the text
// model drives them, for the tests of each room on its own.
#include "document/gap_buffer.h"
#include "document/line_index.h"
#include "document/line_widths.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct LineRooms {
    LineRooms()
        : lines(bytes) {}

    // Loads `text` in pieces of `piece` bytes.
    void load(std::string_view text, std::size_t piece) {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::int64_t from = bytes.size();
            bytes.append(text.substr(at, piece));
            lines.appendLoaded(from, bytes.size());
            for (auto& one : widths)
                one->appendLoaded(from, bytes.size());
        }
        lines.finishLoad();
        for (auto& one : widths)
            one->finishLoad();
    }

    void replace(std::int64_t position, std::int64_t removed, std::string_view inserted) {
        const velorn::LineIndex::Touched touched = lines.touched(position, removed);
        bytes.replace(position, removed, inserted);
        const auto length = static_cast<std::int64_t>(inserted.size());
        const velorn::LineIndex::Rechunked blocks =
            lines.rechunk(touched, touched.end - touched.start - removed + length);
        for (auto& one : widths) {
            one->follow(blocks);
            if (blocks.count > 0)
                one->refreshWidest(blocks.first, blocks.first + blocks.count - 1);
        }
        const std::int64_t block = lines.blockOfLineAfter(position + length);
        if (block >= 0) {
            lines.refreshLongest(block, block);
            for (auto& one : widths)
                one->refreshWidest(block, block);
        }
    }

    velorn::LineWidths& addWidths(const velorn::ByteAdvances& advances) {
        widths.push_back(std::make_unique<velorn::LineWidths>(bytes, lines, advances));
        return *widths.back();
    }

    velorn::GapBuffer bytes{0};
    velorn::LineIndex lines;
    std::vector<std::unique_ptr<velorn::LineWidths>> widths;
};

// The positions of the LFs of a text's line ends.
inline std::vector<std::int64_t> lineFeeds(const std::string& text) {
    std::vector<std::int64_t> feeds;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        feeds.push_back(static_cast<std::int64_t>(at));
    return feeds;
}

// "AT REMOVED BYTES" edits, BYTES with \n for line ends and *N for N copies of the byte
// before it.
struct RoomEdit {
    std::int64_t at;
    std::int64_t removed;
    std::string inserted;
};

} // namespace testing_support
