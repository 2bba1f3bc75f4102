#pragma once

#include "document/text_model.h"
#include "textfile/text_file.h"

#include <string>
#include <string_view>

namespace velorn {

// The text's pieces written into a file, in order.
class TextFileSink : public ByteSink {
public:
    explicit TextFileSink(TextFile& file)
        : file_(file) {}
    void write(std::string_view piece) override;

private:
    TextFile& file_;
};

// Writes the model's text exactly, piece by piece, through the safe save: the file on
// disk is replaced only once all is written. Throws PlatformError "Cannot create file %s"
// when the file cannot be created, IoError when writing fails. No copy of the whole text
// is made.
void saveTextModel(const TextModel& model, const std::string& name);
// The same into a plain created file, failing in the same way; for a file in a fresh
// folder of the program's own, where there is nothing to keep safe.
void saveTextModelToNewFile(const TextModel& model, const std::string& name);

} // namespace velorn
