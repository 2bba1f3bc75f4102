#pragma once

#include "services.h"

#include <string>

namespace velorn {

// What the editor text cipher job needs of the editor. saveToNewFile and loadFromFile
// throw Error on failure.
class EditorText {
public:
    virtual ~EditorText() = default;
    // Writes the whole text byte for byte, no line end added, into a work file of the
    // job's own: created directly, since there is nothing there to keep safe.
    virtual void saveToNewFile(const std::string& name) = 0;
    // Loads the file (lone CR and lone LF made CR LF); the change event fires only when
    // the text differs.
    virtual void loadFromFile(const std::string& name) = 0;
    virtual void setVisible(bool visible) = 0;
};

// Enciphers or deciphers the editor's text in place through two work files kept in a
// private folder made for the job. Refuses to start while a job of this object runs.
class TextCipherJob {
public:
    TextCipherJob(EditorText& memo, bool& ErrorFlag, const JobServices& services)
        : memo_(memo)
        , errorFlag_(ErrorFlag)
        , services_(services) {}

    bool isRunning() const { return running_; }
    // Returns false, doing nothing, when a job already runs.
    bool CipherText(bool Encrypt);

private:
    EditorText& memo_;
    bool& errorFlag_;
    JobServices services_;
    bool running_ = false;
};

} // namespace velorn
