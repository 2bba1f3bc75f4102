#include "document/text_load.h"

#include "document/memory_budget.h"
#include "textfile/errors.h"

#include <algorithm>
#include <cstring>

namespace velorn {

namespace {

// Opens a file to be read, and learns its size (0 when unknown). Nothing is written
// through the handle, so a failed close loses nothing.
sysfile::UniqueHandle openToRead(const std::string& name, std::int64_t& size) {
    const auto opened = sysfile::open(name, sysfile::OpenMode::Read);
    if (opened.error)
        throw PlatformError("Cannot open file " + name);
    sysfile::UniqueHandle handle(opened.handle);
    const auto file = sysfile::status(handle.get());
    size = file ? file->size : 0;
    return handle;
}

} // namespace

TextLoad::TextLoad(const std::string& name)
    : name_(name)
    , handle_(openToRead(name, fileSize_)) {
    if (fileSize_ >= TextModel::Capacity)
        throw textExceedsCapacity();
    buffer_ = std::make_unique<char[]>(ReadSize);
}

void TextLoad::scan(const std::function<void()>& turn) {
    // What was there at the opening: a file that grows meanwhile does not keep the scan
    // going. A size of 0 may be a file of the system's that tells none.
    const std::int64_t end = fileSize_ > 0 ? fileSize_ : TextModel::Capacity;
    std::int64_t offset = 0;
    while (offset < end) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(ReadSize), end - offset));
        const auto got = sysfile::readAt(handle_.get(), buffer_.get(), want, offset);
        if (got.error)
            throw IoError(sysfile::ioCode(got.error, name_));
        if (got.bytes == 0)
            break;
        if (utf8Check_)
            utf8Check_->feed(std::string_view(buffer_.get(), got.bytes));
        offset += static_cast<std::int64_t>(got.bytes);
        if (turn)
            turn();
    }
    scanned_ = true;
}

void TextLoad::allowGrowth(std::int64_t fileBytes) {
    growth_ = fileBytes;
}

void TextLoad::checkUtf8(CharacterByte characterByte) {
    characterByte_ = characterByte;
    utf8Check_.emplace(characterByte);
}

void TextLoad::answerUtf8(const Utf8Question& ask) {
    const std::optional<Utf8Findings> findings = utf8Findings();
    if (!ask || !findings || !findings->isUtf8Text())
        return;
    switch (ask(*findings)) {
    case Utf8Answer::KeepBytes:
        return;
    case Utf8Answer::Convert:
        conversion_.emplace(characterByte_);
        return;
    case Utf8Answer::Cancel:
        throw LoadCancelled{};
    }
}

std::optional<Utf8Findings> TextLoad::utf8Findings() const {
    if (!utf8Check_ || !scanned_)
        return std::nullopt;
    return utf8Check_->findings();
}

bool TextLoad::next(std::string& piece) {
    piece.clear();
    // The load stops where the file has grown beyond what its check allowed.
    const std::int64_t limit = growth_ ? fileSize_ + *growth_ : TextModel::Capacity;
    // A read of UTF-8 may bring only the start of a character, which waits for the next.
    while (piece.empty()) {
        if (ended_)
            return false;
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(ReadSize), limit - bytesRead_));
        const auto got =
            want == 0 ? sysfile::IoResult{} : sysfile::read(handle_.get(), buffer_.get(), want);
        if (got.error)
            throw IoError(sysfile::ioCode(got.error, name_));
        if (got.bytes == 0) {
            ended_ = true;
            if (conversion_)
                conversion_->finish(piece);
        } else {
            bytesRead_ += static_cast<std::int64_t>(got.bytes);
            const std::string_view bytes(buffer_.get(), got.bytes);
            // CR and LF are never part of a longer sequence, so the line rules apply to
            // the converted bytes as to the file's.
            if (conversion_)
                conversion_->feed(bytes, piece);
            else
                piece.assign(bytes);
        }
    }
    return true;
}

std::size_t TextLoad::read(char* into, std::size_t capacity) {
    if (taken_ == piece_.size()) {
        if (!next(piece_))
            return 0;
        taken_ = 0;
        if (afterRead_)
            afterRead_();
    }
    const std::size_t size = std::min(capacity, piece_.size() - taken_);
    std::memcpy(into, piece_.data() + taken_, size);
    taken_ += size;
    return size;
}

} // namespace velorn
