#pragma once

#include "services/error_flag.h"
#include "services/services.h"

#include <string>

namespace velorn {

class TextFile;
class WorkFolder;

// Enciphers or deciphers the editor's text in place through two work files kept in a
// private folder made for the job. Refuses to start while a job of this object runs.
class TextCipherJob {
public:
    TextCipherJob(EditorText& memo, ErrorFlag& errorFlag, const JobServices& services)
        : memo_(memo)
        , errorFlag_(errorFlag)
        , services_(services) {}

    bool isRunning() const { return running_; }
    // Returns false, doing nothing, when a job already runs.
    bool cipherText(bool encrypt);

private:
    // The end of every job: the work files and their folder erased, the memo shown, the
    // flag cleared. Also on the way out when the loop's end-of-input test failed
    // (`early`); then what is still open is closed first.
    void finish(WorkFolder& folder, TextFile& input, TextFile& output, bool early);

    EditorText& memo_;
    ErrorFlag& errorFlag_;
    JobServices services_;
    bool running_ = false;
};

} // namespace velorn
