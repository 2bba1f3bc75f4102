#include "memo_lines.h"

#include "errors.h"
#include "sys_file.h"
#include "text_file.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace sysfile = velorn::sysfile;

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

velorn::PlatformError capacityExceeded() {
    return velorn::PlatformError("Text exceeds memo capacity");
}

// Releases a descriptor that was only read from.
class ReadHandle {
public:
    explicit ReadHandle(sysfile::Handle handle)
        : handle_(handle) {}
    ~ReadHandle() {
        // Nothing was written through it, so a failed close loses nothing.
        sysfile::close(handle_);
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    sysfile::Handle get() const { return handle_; }

private:
    sysfile::Handle handle_;
};

// All bytes of the file, through the same system calls as the text-file layer.
std::string readWholeFile(const std::string& name) {
    const auto opened = sysfile::open(name, sysfile::OpenMode::Read);
    if (opened.error)
        throw velorn::PlatformError("Cannot open file " + name);
    const ReadHandle file(opened.handle);

    int error = 0;
    const std::int64_t expected = sysfile::size(file.get(), error).value_or(0);
    if (expected >= MemoLines::Capacity)
        throw capacityExceeded();

    std::string bytes;
    std::size_t filled = 0;
    bytes.resize(static_cast<std::size_t>(expected) + 1);
    for (;;) {
        if (filled == bytes.size()) {
            // The file grew while it was read, or its size was unknown.
            if (static_cast<std::int64_t>(bytes.size()) >= MemoLines::Capacity)
                throw capacityExceeded();
            bytes.resize(std::min<std::size_t>(bytes.size() * 2 + 4096, MemoLines::Capacity));
        }
        const auto got = sysfile::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got.error) {
            if (got.error == EISDIR)
                throw velorn::PlatformError("Cannot open file " + name);
            throw velorn::IoError(velorn::ioCodeFromErrno(got.error, name));
        }
        if (got.bytes == 0)
            break;
        filled += got.bytes;
    }
    bytes.resize(filled);
    return bytes;
}

// Writes `text` exactly into the file that `create` opens, and closes it: the close is
// where a copy written beside the file takes the file's place.
void saveText(const std::string& text, const std::string& name,
              void (velorn::TextFile::*create)()) {
    velorn::TextFile file(name);
    try {
        (file.*create)();
    } catch (const velorn::Error&) {
        throw velorn::PlatformError("Cannot create file " + name);
    }
    file.writeBytes(text);
    file.raiseRecordedError();
    file.close();
}

} // namespace

std::string normaliseLineEnds(std::string_view bytes) {
    // A first pass counts the lone line ends, so the result is allocated once.
    std::size_t lone = 0;
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == CR) {
            if (i + 1 < size && bytes[i + 1] == LF)
                ++i;
            else
                ++lone;
        } else if (bytes[i] == LF) {
            ++lone;
        }
    }
    if (lone == 0)
        return std::string(bytes);

    std::string result(size + lone, '\0');
    char* out = result.data();
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = bytes[i];
        if (byte == CR || byte == LF) {
            *out++ = CR;
            *out++ = LF;
            if (byte == CR && i + 1 < size && bytes[i + 1] == LF)
                ++i;
        } else {
            *out++ = byte;
        }
    }
    return result;
}

void MemoLines::loadFromFile(const std::string& name) {
    try {
        std::string text = normaliseLineEnds(readWholeFile(name));
        if (static_cast<std::int64_t>(text.size()) >= Capacity)
            throw capacityExceeded();
        replaceText(text);
    } catch (const std::bad_alloc&) {
        throw capacityExceeded();
    }
}

void MemoLines::saveToFile(const std::string& name) {
    saveText(text(), name, &velorn::TextFile::createReplacing);
}

void MemoLines::saveToNewFile(const std::string& name) {
    saveText(text(), name, &velorn::TextFile::create);
}
