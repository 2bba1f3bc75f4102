#include "memo_lines.h"

#include "textfile/errors.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <algorithm>
#include <new>

namespace sysfile = velorn::sysfile;

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

velorn::PlatformError capacityExceeded() {
    return velorn::PlatformError("Text exceeds memo capacity");
}

// All bytes of the file, through the same system calls as the text-file layer.
std::string readWholeFile(const std::string& name) {
    // Only a regular file opens: a pipe, a directory or a device that never ends fails here.
    const auto opened = sysfile::open(name, sysfile::OpenMode::Read);
    if (opened.error)
        throw velorn::PlatformError("Cannot open file " + name);
    // Nothing is written through it, so a failed close loses nothing.
    const sysfile::UniqueHandle file(opened.handle);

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
        if (got.error)
            throw velorn::IoError(velorn::sysfile::ioCode(got.error, name));
        if (got.bytes == 0)
            break;
        filled += got.bytes;
    }
    bytes.resize(filled);
    return bytes;
}

enum class Create { New, Replacing };

// Writes `text` exactly into a new file, or through the safe save over an existing one,
// and closes it.

void saveText(const std::string& text, const std::string& name, Create how) {
    velorn::TextFile file(name);
    try {
        if (how == Create::Replacing)
            file.createReplacing(static_cast<std::int64_t>(text.size()));
        else
            file.create();
    } catch (const velorn::Error&) {
        throw velorn::PlatformError("Cannot create file " + name);
    }
    file.writeBytes(text);
    file.raiseRecordedError();
    // A replacing save puts the written copy in the file's place here; a failure leaves
    // the file as it was.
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
    saveText(text(), name, Create::Replacing);
}

void MemoLines::saveToNewFile(const std::string& name) {
    saveText(text(), name, Create::New);
}
