#pragma once

#include "services/services.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Test doubles for the services of the jobs and commands, and small file helpers.
namespace testing_support {

// Records every message in order as "error: text", "ask: text", "ask or cancel: text"
// (the question that Esc calls off) or "note: text", and answers questions from a script.
// An unscripted question, or a Cancel scripted for a question that has none, fails the
// running test at once (and is answered No, or Cancel); an answer left unused fails it in
// verifyAllUsed(), which the destructor calls too while a test runs.
class ScriptedMessages : public velorn::Messages {
public:
    ScriptedMessages() = default;
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;
    ScriptedMessages(ScriptedMessages&&) = default;
    ScriptedMessages& operator=(ScriptedMessages&&) = default;
    ~ScriptedMessages() override;

    void showError(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    velorn::Answer askYesNoCancel(const std::string& text) override;
    void showMessage(const std::string& text) override;

    void answer(bool yes) { answers_.push_back(yes ? velorn::Answer::Yes : velorn::Answer::No); }
    void answer(velorn::Answer answer) { answers_.push_back(answer); }
    // Fails the running test when a scripted answer was never asked for, and forgets the
    // rest of the script. Does nothing more when the test has failed already.
    void verifyAllUsed();

    std::vector<std::string> log;
    bool unexpectedQuestion = false;
    // Runs as a question is asked, before its answer: what another program does meanwhile.
    std::function<void(const std::string& question)> whileAsking;

private:
    void unscripted(const std::string& question);

    std::deque<velorn::Answer> answers_;
};

// Records every percentage it is given, clamped like the real gauge.
class RecordingGauge : public velorn::ProgressGauge {
public:
    void setProgress(std::int64_t percent) override;
    int position = 0;
    std::vector<std::int64_t> given;
};

// Counts the turns of the event loop, and runs an optional action at a chosen turn.
class CountingTurn : public velorn::EventLoopTurn {
public:
    void turn() override;
    bool jobCalledOff() const override { return calledOff; }
    long turns = 0;
    long actionAt = 0;
    std::function<void()> action;
    // The job is called off from here on.
    bool calledOff = false;
};

// An open or save dialog answered from a script: each execute() takes the next answer, a
// name or a cancel (nullopt). An unscripted execute() cancels and is counted.
class ScriptedFileDialog : public velorn::FileDialog {
public:
    bool execute() override;
    std::string fileName() const override { return name_; }

    std::deque<std::optional<std::string>> answers;
    int executed = 0;
    int unexpected = 0;

private:
    std::string name_;
};

// Independent of the code under test: every byte shifted by the key as the arithmetic
// says, back for enciphering and forward for deciphering.
std::string shifted(std::string bytes, bool encrypt);
// A text of CR LF lines as the line loop writes it: each line shifted and closed with
// CR LF, the last one too where the text does not end with one.
std::string shiftedLines(const std::string& text, bool encrypt);

// A message log as Qt Test prints it on a mismatch.
QStringList toQt(const std::vector<std::string>& log);

std::string readBytes(const QString& path);
void writeBytes(const QString& path, const std::string& bytes);
std::string bytesOf(const QByteArray& data);
// Descriptors this process holds open, other than the standard three.
int openDescriptorCount();

// A file as a test checks it: its bytes and which file it is. Equal snapshots mean the
// same file (device and inode), untouched (size, modification and change time).
struct FileSnapshot {
    bool exists = false;
    bool symbolicLink = false; // the name itself, not the file it leads to
    std::string bytes;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0; // nanoseconds
    std::int64_t changed = 0;
    bool operator==(const FileSnapshot&) const = default;
};
FileSnapshot snapshot(const QString& path);
// Every extended attribute of the name itself (the ACL is one), by name; links not followed.
std::map<std::string, std::string> attributesOf(const QString& path);
char* toString(const FileSnapshot& file);

// A memory control group of the test's own, made under the process's group (version 1 or
// 2, whichever holds the memory controller), limited to `limit` bytes, with a child group
// under it that has no limit of its own; both removed when it goes. Needs root and a
// hierarchy that can be written: otherwise make() is empty and `whyNot` says why.
class MemoryGroup {
public:
    static std::unique_ptr<MemoryGroup> make(std::int64_t limit, QString& whyNot);
    ~MemoryGroup();
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    // Writing "0" there moves the writing process into the child group.
    QString childProcs() const { return child_ + QStringLiteral("/cgroup.procs"); }

private:
    MemoryGroup(QString parent, QString child)
        : parent_(std::move(parent))
        , child_(std::move(child)) {}
    QString parent_;
    QString child_;
};

} // namespace testing_support
