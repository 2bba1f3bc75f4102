#pragma once

#include "document/text_model.h"
#include "textfile/held_folder.h"
#include "textfile/sys_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The recovery record: the unsaved text kept while the document is modified, so that an
// end from outside (a signal, a crash, a logout) loses nothing typed. Plain C++ over the
// text-file layer's calls, so the fault seam sees every one of them.
namespace velorn {

// The name of the folder a runtime record lives in: the prefix and six letters or digits.
inline constexpr std::string_view RecordFolderPrefix = "velorn-recovery-";

// What a record's journal applies to: the file as it stood after its Open or Save.
struct FileStamp {
    sysfile::Identity identity;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const std::string& name);

// The record of this run, in a private folder of its own (a HeldFolder, held while the
// run lives) in the first place with room: the runtime folder, which lives in memory, the
// temporary folder, the state folder. It starts at the first change after an Open, a Save
// or a New: a journal of the edits, appended in the order they are made, over the file as
// it was (or over the empty text), or the whole text where the text of before is not the
// file's. Each edit is written as it is made, at the cost of its own bytes; a journal that
// outgrows the text is written again as the whole text. Nothing is synced: the runtime
// folder goes with the session, and keepDurably() is for what must outlive it.
class UnsavedTextRecord {
public:
    explicit UnsavedTextRecord(const TextModel& model);
    // A clean end leaves nothing: the record and its folder go, unless keepForNextStart().
    ~UnsavedTextRecord();
    UnsavedTextRecord(const UnsavedTextRecord&) = delete;
    UnsavedTextRecord& operator=(const UnsavedTextRecord&) = delete;

    // After a command: an unmodified document is what its file holds (or empty without
    // one), so the record goes; a modified one keeps its record, or starts it as the whole
    // text when the command changed the text (`changedMeanwhile`) or none was kept.
    void settle(bool modified, const std::string& boundFile, bool changedMeanwhile);
    // One change of the text, as the model reports it, outside the commands.
    void changed(const TextChange& change, const std::string& boundFile);
    // Records from now on; until then nothing is kept (a session of a test or a benchmark
    // that is about something else).
    void enable() { enabled_ = true; }
    // What is recorded stays for the next start when this object goes.
    void keepForNextStart() { kept_ = true; }

    bool exists() const { return static_cast<bool>(record_); }
    // The record's file; empty while there is none.
    std::string recordName() const;
    // The last failure to keep the record up to date; the edits after it are not recorded
    // until the next command makes the record whole again.
    sysfile::Error error() const { return error_; }

private:
    // Appends what it is given to the record.
    struct RecordSink : ByteSink {
        explicit RecordSink(UnsavedTextRecord& record)
            : record_(record) {}
        void write(std::string_view piece) override { record_.append(piece); }
        UnsavedTextRecord& record_;
    };
    void startWhole(const std::string& boundFile);
    void startJournal(const std::string& boundFile, const std::optional<FileStamp>& base);
    bool begin(const std::string& header, bool withText);
    void append(std::string_view bytes);
    void remove();

    const TextModel& model_;
    std::unique_ptr<HeldFolder> folder_;
    sysfile::UniqueHandle record_;
    std::int64_t journalBytes_ = 0;
    // What the text is while the document is unmodified: the file's stamp, or empty text
    // when there is no file. Unknown (no value) otherwise.
    struct Baseline {
        std::optional<FileStamp> file;
    };
    std::optional<Baseline> baseline_;
    sysfile::Error error_;
    bool kept_ = false;
    bool enabled_ = false;
};

// Makes the whole text durable in the program's state folder (made as the backups' state
// folder is), in the order of a save: written to a partial name, synced, renamed, the
// folder synced. The failure, if any.
sysfile::Error keepDurably(const TextModel& model, const std::string& boundFile);

// What reading a record found.
struct RecoveredText {
    enum class Outcome { Text, FileChanged, Damaged };
    Outcome outcome = Outcome::Damaged;
    std::string text;
};

// The text a record holds: its journal applied to its base, an edit a kill cut short left out.
RecoveredText readRecord(const std::string& name);

// A record a run left behind: this user's, held by no running instance, and held by this
// one while it is offered.
class LeftRecord {
public:
    const std::string& boundFile() const { return boundFile_; }
    // When it was brought up to date last, in nanoseconds since the epoch.
    std::int64_t savedAt() const { return savedAt_; }
    const std::string& recordName() const { return record_; }

    RecoveredText read() const;
    // The record goes (it was recovered, or the user let it go).
    sysfile::Error remove();
    // Renamed so that no start offers it again, and kept where it is; the new name.
    std::string keepAside();

private:
    friend std::vector<LeftRecord> findLeftRecords();

    std::string record_;
    // The runtime record's folder; empty for one in the state folder.
    std::string folder_;
    sysfile::UniqueHandle hold_;
    std::string boundFile_;
    std::int64_t savedAt_ = 0;
};

// This user's records that no running instance holds, newest first, each held. Folders
// of records that hold no record any more (a run killed while it made its first) go.
std::vector<LeftRecord> findLeftRecords();

// The question about a record; the message about one whose file changed since, or that is
// damaged, kept aside under `asideName`.
std::string recoveryQuestion(const LeftRecord& record);
std::string fileChangedMessage(const LeftRecord& record, const std::string& asideName);
std::string damagedMessage(const LeftRecord& record, const std::string& asideName);
// What the user hears, once a run, when the record cannot be kept.
std::string recordFailedMessage(sysfile::Error error);

} // namespace velorn
