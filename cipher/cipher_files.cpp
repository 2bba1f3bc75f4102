#include "cipher/cipher_files.h"

#include "services/guarded_step.h"

namespace velorn {

OpenedSource openCipherFiles(TextFile& source, TextFile& target, const OpenFailureTexts& texts,
                             Messages& messages, WithoutSource withoutSource,
                             const std::function<void()>& beforeEach) {
    const auto opening = [&](const char* failure, TextFile& file, auto open) {
        return guardedStep(messages, failure, [&] {
            if (beforeEach)
                beforeEach();
            (file.*open)();
        });
    };
    OpenedSource opened;
    opened.open = opening(texts.source, source, &TextFile::openForReading);
    // Taken at once, so that a change made while the job runs shows against it.
    opened.status = source.openFileStatus();
    if (opened.open || withoutSource == WithoutSource::CreateTarget)
        opening(texts.target, target, &TextFile::create);
    return opened;
}

} // namespace velorn
