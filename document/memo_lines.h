#pragma once

#include "services/services.h"

#include <cstdint>
#include <string>
#include <string_view>

// The memo's text as bytes (lines joined by CR LF, no line end after the last one),
// with the load and save rules of the editor.
class MemoLines : public velorn::EditorText {
public:
    // The memo holds less than 2 GiB.
    static constexpr std::int64_t Capacity = std::int64_t{1} << 31;

    // The whole text, byte for byte; valid until the text changes.
    virtual const std::string& text() const = 0;
    // Replaces the whole text; the change event fires only when the text differs.
    virtual void replaceText(const std::string& bytes) = 0;

    // Reads all of the file, turns every lone CR and lone LF into CR LF and takes the
    // result; a NUL byte is kept like any other. Throws PlatformError "Cannot open file
    // %s" when the file cannot be opened, "Text exceeds memo capacity" when the memo
    // cannot hold it, and IoError when reading fails.
    void loadFromFile(const std::string& name) override;
    // Writes the text exactly; throws PlatformError "Cannot create file %s" when the
    // file cannot be created, IoError when writing fails. The file on disk is replaced
    // only once all is written.
    void saveToFile(const std::string& name);
    // Writes the text exactly into a plain created file, failing as saveToFile does; for
    // a file in a fresh folder of the program's own, where there is nothing to keep safe.
    void saveToNewFile(const std::string& name) override;
    // Empties the text (the change event fires only when it was not empty).
    void clear() { replaceText({}); }
};

// Lone CR and lone LF become CR LF; CR LF stays.
std::string normaliseLineEnds(std::string_view bytes);
