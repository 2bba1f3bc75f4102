#include "document/memo_lines.h"

#include "textfile/errors.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <algorithm>

namespace velorn {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

} // namespace

PlatformError textExceedsCapacity() {
    return PlatformError("Text exceeds memo capacity");
}

std::optional<std::int64_t> freeMemoryForText(const sysfile::MemoryFigures& figures) {
    // The machine's memory knows nothing of the groups' limits: the least of the two.
    std::optional<std::int64_t> available = figures.available;
    if (figures.groupRemaining)
        available = std::min(available.value_or(*figures.groupRemaining), *figures.groupRemaining);
    if (!available)
        return std::nullopt;
    // A reserve for the rest of the system, but never more than half of what there is:
    // a small text opens however little is available.
    constexpr std::int64_t MinimumReserve = std::int64_t{256} << 20;
    return std::max(*available / 2, *available - std::max(MinimumReserve, *available / 10));
}

std::optional<std::int64_t> freeMemoryForText() {
    return freeMemoryForText(sysfile::memoryFigures());
}

std::int64_t MemoLines::memoryNeed(std::int64_t fileBytes) const {
    // A line end of one byte becomes two, up to what the memo holds; the text of before
    // stays until the load is over.
    return std::min(2 * fileBytes, Capacity) + textSize();
}

std::int64_t MemoLines::checkCapacity(std::int64_t fileBytes) const {
    // The text is never shorter than the file. A text that the line ends make pass the
    // capacity is refused by the load itself.
    if (fileBytes >= Capacity)
        throw textExceedsCapacity();
    const std::int64_t toCapacity = Capacity - 1 - fileBytes;
    const std::optional<std::int64_t> free = freeMemory_ ? freeMemory_() : std::nullopt;
    if (!free)
        return toCapacity;
    const std::int64_t need = memoryNeed(fileBytes);
    if (need > *free)
        throw textExceedsCapacity();
    // Each byte more of the file may bring two of text, until the text would pass the
    // capacity, which then bounds it.
    if (Capacity + textSize() <= *free)
        return toCapacity;
    return std::clamp<std::int64_t>((*free - need) / 2, 0, toCapacity);
}

void LineEndNormaliser::feed(std::string_view bytes, std::string& out) {
    std::size_t at = 0;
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
    if (fileSize_ >= MemoLines::Capacity)
        throw textExceedsCapacity();
    buffer_ = std::make_unique<char[]>(ReadSize);
}

void TextLoad::scan(const std::function<void()>& turn) {
    // What was there at the opening: a file that grows meanwhile does not keep the scan
    // going. A size of 0 may be a file of the system's that tells none.
    const std::int64_t end = fileSize_ > 0 ? fileSize_ : MemoLines::Capacity;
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
    const std::int64_t limit = growth_ ? fileSize_ + *growth_ : MemoLines::Capacity;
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

namespace {

enum class Create { New, Replacing };

// Writes `size` bytes, given by `write`, exactly into a new file, or through the safe save
// over an existing one, and closes it.
void saveBytes(const std::string& name, Create how, std::int64_t size,
               const std::function<void(TextFile&)>& write) {
    TextFile file(name);
    try {
        if (how == Create::Replacing)
            file.createReplacing(size);
        else
            file.create();
    } catch (const Error&) {
        throw PlatformError("Cannot create file " + name, file.takeAftermath());
    }
    try {
        write(file);
        file.raiseRecordedError();
        // A replacing save puts the written copy in the file's place here; a failure
        // leaves the file as it was.
        file.close();
    } catch (const IoError& failure) {
        // Dropped now, so that what the drop leaves is told with the failure.
        file.bindName(name);
        throw IoError(failure.code(), file.takeAftermath());
    }
}

} // namespace

void TextFileSink::write(std::string_view piece) {
    file_.writeBytes(piece);
}

void saveTextModel(const TextModel& model, const std::string& name) {
    saveBytes(name, Create::Replacing, model.size(), [&model](TextFile& file) {
        TextFileSink sink(file);
        model.save(sink);
    });
}

FileByteSource::FileByteSource(const std::string& name)
    : name_(name)
    , handle_(openToRead(name, fileSize_)) {}

std::size_t FileByteSource::read(char* into, std::size_t capacity) {
    const auto got = sysfile::read(handle_.get(), into, capacity);
    if (got.error)
        throw IoError(sysfile::ioCode(got.error, name_));
    return got.bytes;
}

namespace {

void saveMemo(const MemoLines& memo, const std::string& name, Create how) {
    saveBytes(name, how, memo.textSize(), [&memo](TextFile& file) {
        TextFileSink sink(file);
        memo.writeText(sink);
    });
}

} // namespace

void MemoLines::saveToFile(const std::string& name) {
    saveMemo(*this, name, Create::Replacing);
}

void MemoLines::saveToNewFile(const std::string& name) {
    saveMemo(*this, name, Create::New);
}

} // namespace velorn
