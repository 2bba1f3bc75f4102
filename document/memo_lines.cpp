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

void TextShapeCounter::feed(std::string_view bytes) {
    for (const char byte : bytes) {
        if (byte == LF) {
            // The LF of a CR LF ends nothing more.
            if (!afterCR_)
                endLine();
            afterCR_ = false;
        } else if (byte == CR) {
            endLine();
            afterCR_ = true;
        } else {
            ++line_;
            afterCR_ = false;
        }
    }
}

void TextShapeCounter::endLine() {
    shape_.bytes += line_ + 2;
    ++shape_.lines;
    shape_.longestLine = std::max(shape_.longestLine, line_);
    if (line_ >= TextShape::LongLine)
        shape_.longLineBytes += line_;
    line_ = 0;
}

TextShape TextShapeCounter::shape() const {
    TextShape shape = shape_;
    shape.bytes += line_;
    shape.longestLine = std::max(shape.longestLine, line_);
    if (line_ >= TextShape::LongLine)
        shape.longLineBytes += line_;
    return shape;
}

std::optional<std::int64_t> freeMemoryForText(const sysfile::MemoryFigures& figures) {
    constexpr std::int64_t MinimumReserve = std::int64_t{256} << 20;
    std::optional<std::int64_t> free;
    if (figures.available)
        free = *figures.available - std::max(MinimumReserve, *figures.available / 10);
    // The available memory knows nothing of the group's limit.
    if (figures.groupRemaining)
        free = std::min(free.value_or(*figures.groupRemaining), *figures.groupRemaining);
    return free;
}

std::optional<std::int64_t> freeMemoryForText() {
    return freeMemoryForText(sysfile::memoryFigures());
}

std::int64_t MemoLines::memoryNeed(const TextShape& shape) const {
    // The text read whole, and the text of before.
    return shape.bytes + textSize();
}

void MemoLines::checkCapacity(const TextShape& shape) const {
    if (shape.bytes >= Capacity)
        throw textExceedsCapacity();
    if (!freeMemory_)
        return;
    const std::optional<std::int64_t> free = freeMemory_();
    if (free && memoryNeed(shape) > *free)
        throw textExceedsCapacity();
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

TextLoad::TextLoad(const std::string& name)
    : name_(name) {
    const auto opened = sysfile::open(name, sysfile::OpenMode::Read);
    if (opened.error)
        throw PlatformError("Cannot open file " + name);
    // Nothing is written through it, so a failed close loses nothing.
    handle_ = sysfile::UniqueHandle(opened.handle);

    const auto file = sysfile::status(handle_.get());
    fileSize_ = file ? file->size : 0;
    if (fileSize_ >= MemoLines::Capacity)
        throw textExceedsCapacity();
    buffer_ = std::make_unique<char[]>(ReadSize);
}

TextShape TextLoad::scan(const std::function<void()>& turn) {
    TextShapeCounter counter;
    for (std::int64_t offset = 0;;) {
        const auto got = sysfile::readAt(handle_.get(), buffer_.get(), ReadSize, offset);
        if (got.error)
            throw IoError(sysfile::ioCode(got.error, name_));
        if (got.bytes == 0)
            break;
        counter.feed(std::string_view(buffer_.get(), got.bytes));
        offset += static_cast<std::int64_t>(got.bytes);
        if (turn)
            turn();
    }
    const TextShape shape = counter.shape();
    scannedBytes_ = shape.bytes;
    return shape;
}

bool TextLoad::next(std::string& piece) {
    piece.clear();
    // A read may bring a lone CR only, which waits for the next one.
    while (piece.empty()) {
        if (ended_)
            return false;
        const auto got = sysfile::read(handle_.get(), buffer_.get(), ReadSize);
        if (got.error)
            throw IoError(sysfile::ioCode(got.error, name_));
        if (got.bytes == 0) {
            ended_ = true;
            normaliser_.finish(piece);
        } else {
            bytesRead_ += static_cast<std::int64_t>(got.bytes);
            normaliser_.feed(std::string_view(buffer_.get(), got.bytes), piece);
        }
    }
    produced_ += static_cast<std::int64_t>(piece.size());
    // A file that grew after its scan would take memory that nobody checked.
    if (produced_ >= MemoLines::Capacity || (scannedBytes_ && produced_ > *scannedBytes_))
        throw textExceedsCapacity();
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
        throw PlatformError("Cannot create file " + name);
    }
    write(file);
    file.raiseRecordedError();
    // A replacing save puts the written copy in the file's place here; a failure leaves
    // the file as it was.
    file.close();
}

void saveText(const std::string& text, const std::string& name, Create how) {
    saveBytes(name, how, static_cast<std::int64_t>(text.size()),
              [&text](TextFile& file) { file.writeBytes(text); });
}

} // namespace

void saveTextModel(const TextModel& model, const std::string& name) {
    class FileSink : public ByteSink {
    public:
        explicit FileSink(TextFile& file)
            : file_(file) {}
        void write(std::string_view piece) override { file_.writeBytes(piece); }

    private:
        TextFile& file_;
    };
    saveBytes(name, Create::Replacing, model.size(), [&model](TextFile& file) {
        FileSink sink(file);
        model.save(sink);
    });
}

FileByteSource::FileByteSource(const std::string& name)
    : name_(name) {
    const auto opened = sysfile::open(name, sysfile::OpenMode::Read);
    if (opened.error)
        throw PlatformError("Cannot open file " + name);
    handle_ = sysfile::UniqueHandle(opened.handle);
    const auto file = sysfile::status(handle_.get());
    fileSize_ = file ? file->size : 0;
}

std::size_t FileByteSource::read(char* into, std::size_t capacity) {
    const auto got = sysfile::read(handle_.get(), into, capacity);
    if (got.error)
        throw IoError(sysfile::ioCode(got.error, name_));
    return got.bytes;
}

void MemoLines::saveToFile(const std::string& name) {
    saveText(text(), name, Create::Replacing);
}

void MemoLines::saveToNewFile(const std::string& name) {
    saveText(text(), name, Create::New);
}

} // namespace velorn
