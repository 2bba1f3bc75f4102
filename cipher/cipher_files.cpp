#include "cipher/cipher_files.h"

#include "services/guarded_step.h"

namespace velorn {

OpenedSource openCipherFiles(TextFile& source, TextFile& target, const OpenFailureTexts& texts,
                             Messages& messages, WithoutSource withoutSource,
                             const std::function<void()>& beforeEach) {
    const auto opening = [&](const char* failure, auto open) {
        return guardedStep(messages, failure, [&] {
            if (beforeEach)
                beforeEach();
            open();
        });
    };
    OpenedSource opened;
    opened.open = opening(texts.source, [&] { source.openForReading(); });
    // Taken at once, so that a change made while the job runs shows against it.
    opened.status = source.openFileStatus();
    // A new target is no easier to read than its source: the bytes are the same text
    // under a shift anyone can undo.
    const unsigned permissions = opened.status ? opened.status->permissions & sysfile::AccessBits
                                               : sysfile::EveryoneReadWrite;
    if (opened.open || withoutSource == WithoutSource::CreateTarget)
        opening(texts.target, [&] { target.create(permissions); });
    return opened;
}

} // namespace velorn
