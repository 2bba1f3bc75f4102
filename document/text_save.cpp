#include "document/text_save.h"

#include "textfile/errors.h"

namespace velorn {

namespace {

enum class Create { New, Replacing };

// Writes the model's text exactly into a new file, or through the safe save over an
// existing one, and closes it.
void saveModel(const TextModel& model, const std::string& name, Create how) {
    TextFile file(name);
    try {
        if (how == Create::Replacing)
            file.createReplacing(model.size());
        else
            file.create();
    } catch (const Error&) {
        throw PlatformError("Cannot create file " + name, file.takeAftermath());
    }
    try {
        TextFileSink sink(file);
        model.save(sink);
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
    saveModel(model, name, Create::Replacing);
}

void saveTextModelToNewFile(const TextModel& model, const std::string& name) {
    saveModel(model, name, Create::New);
}

} // namespace velorn
