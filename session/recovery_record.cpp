#include "session/recovery_record.h"

#include "cipher/work_folder.h"
#include "textfile/errors.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace velorn {

namespace {

// The record's form: a header, then the edits, each ended by a line end of its own, so
// that one cut short by a kill is told from a whole one and left out.
//   velorn-recovery 1
//   file <length>
//   <the bound file's name>
//   base text <length>          or   base file <device> <inode> <size> <mtime>
//   <the whole text>
//   e <position> <removed> <inserted>
//   <the inserted bytes>
constexpr std::string_view Magic = "velorn-recovery 1\n";
constexpr const char* RecordFile = "record";
constexpr const char* PartialRecordFile = "record.new";
constexpr const char* AsideFile = "aside";
constexpr const char* StatePrefix = "recovery-";
constexpr const char* StatePartialPrefix = "partial-recovery-";
constexpr const char* StateAsidePrefix = "aside-recovery-";
constexpr std::size_t UniquePartLength = 6;
// Room a record's folder needs beyond the text: the journal until it is written anew.
constexpr std::int64_t RecordMargin = std::int64_t{1} << 20;

namespace Text {
constexpr const char* QuestionBefore = "Neuložený text ze dne ";
constexpr const char* QuestionAfter = " zůstal po nečekaném ukončení. Obnovit ho?";
constexpr const char* ChangedBefore = "Neuložené úpravy souboru ";
constexpr const char* ChangedFrom = " ze dne ";
constexpr const char* ChangedAfter =
    " zůstaly po nečekaném ukončení, ale soubor se od té doby změnil, takže je nelze "
    "obnovit. Záznam úprav zůstal v ";
constexpr const char* DamagedBefore = "Záznam neuloženého textu ze dne ";
constexpr const char* DamagedAfter = " je poškozený a nelze ho obnovit. Zůstal v ";
constexpr const char* RecordFailed =
    "Neuložený text se nedaří zaznamenávat pro případ nečekaného ukončení: ";
} // namespace Text

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string fileHeader(const std::string& boundFile) {
    std::string header(Magic);
    header += "file " + number(static_cast<std::int64_t>(boundFile.size())) + "\n";
    header += boundFile + "\n";
    return header;
}

std::string stampLine(const FileStamp& stamp) {
    return "base file " + std::to_string(stamp.identity.device) + " " +
           std::to_string(stamp.identity.inode) + " " + number(stamp.size) + " " +
           number(stamp.modified) + "\n";
}

// Writes what it is given through the handle, in order; the first failure stops it.
class HandleSink : public ByteSink {
public:
    explicit HandleSink(sysfile::Handle handle)
        : handle_(handle) {}
    void write(std::string_view piece) override {
        if (!error_ && !piece.empty())
            error_ = sysfile::write(handle_, piece.data(), piece.size()).error;
    }
    sysfile::Error error() const { return error_; }

private:
    sysfile::Handle handle_;
    sysfile::Error error_;
};

// The whole text after its header, ended by its line end.
sysfile::Error writeWhole(sysfile::Handle handle, const std::string& header,
                          const TextModel& model) {
    HandleSink sink(handle);
    sink.write(header);
    sink.write("base text " + number(model.size()) + "\n");
    model.save(sink);
    sink.write("\n");
    return sink.error();
}

// The file's bytes, whole; empty on a failure, which `error` says.
std::string readAll(const std::string& name, sysfile::Error& error) {
    const sysfile::OpenResult opened = sysfile::open(name, sysfile::OpenMode::Read);
    if ((error = opened.error))
        return {};
    sysfile::UniqueHandle handle(opened.handle);
    std::string bytes;
    if (const auto status = sysfile::status(handle.get()))
        bytes.reserve(static_cast<std::size_t>(std::max<std::int64_t>(status->size, 0)));
    constexpr std::size_t Piece = std::size_t{1} << 20;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + Piece);
        const sysfile::IoResult got = sysfile::read(handle.get(), bytes.data() + had, Piece);
        bytes.resize(had + got.bytes);
        if ((error = got.error))
            return {};
        if (got.bytes == 0)
            return bytes;
    }
}

// Reads the record's form from a string, front to back.
class RecordReader {
public:
    explicit RecordReader(std::string_view bytes)
        : rest_(bytes) {}

    bool atEnd() const { return rest_.empty(); }
    // The next line without its end; none when the bytes end first.
    std::optional<std::string_view> line() {
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view found = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return found;
    }
    // The bytes end before `length` bytes and a line end.
    bool endsWithin(std::int64_t length) const {
        return length >= 0 && static_cast<std::uint64_t>(length) >= rest_.size();
    }
    // `length` bytes and the line end after them.
    std::optional<std::string_view> block(std::int64_t length) {
        if (length < 0 || endsWithin(length) || rest_[static_cast<std::size_t>(length)] != '\n')
            return std::nullopt;
        const std::string_view found = rest_.substr(0, static_cast<std::size_t>(length));
        rest_.remove_prefix(static_cast<std::size_t>(length) + 1);
        return found;
    }

private:
    std::string_view rest_;
};

// The numbers after `word` in `line`, all of them, or none.
template <typename Number>
std::optional<std::vector<Number>> numbersAfter(std::string_view line, std::string_view word,
                                                std::size_t count) {
    if (!line.starts_with(word))
        return std::nullopt;
    line.remove_prefix(word.size());
    std::vector<Number> numbers;
    while (numbers.size() < count) {
        if (!line.starts_with(' '))
            return std::nullopt;
        line.remove_prefix(1);
        Number value{};
        const auto [end, fault] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (fault != std::errc())
            return std::nullopt;
        numbers.push_back(value);
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    }
    if (!line.empty())
        return std::nullopt;
    return numbers;
}

struct RecordHeader {
    std::string boundFile;
};

std::optional<RecordHeader> readHeader(RecordReader& reader) {
    const auto magic = reader.line();
    if (!magic || std::string(*magic) + "\n" != Magic)
        return std::nullopt;
    const auto fileLine = reader.line();
    const auto length = fileLine ? numbersAfter<std::int64_t>(*fileLine, "file", 1) : std::nullopt;
    const auto name = length ? reader.block(length->front()) : std::nullopt;
    if (!name)
        return std::nullopt;
    return RecordHeader{std::string(*name)};
}

// The file's bytes through the text-file layer, for the model's load.
class HandleSource : public ByteSource {
public:
    explicit HandleSource(sysfile::Handle handle)
        : handle_(handle) {}
    std::size_t read(char* into, std::size_t capacity) override {
        const sysfile::IoResult got = sysfile::read(handle_, into, capacity);
        if (got.error)
            throw std::runtime_error("the file could not be read");
        return got.bytes;
    }

private:
    sysfile::Handle handle_;
};

// Loads the file a journal applies to into `model`, when it is still as it was.
bool loadUnchangedFile(const std::string& name, const FileStamp& stamp, TextModel& model) {
    const sysfile::OpenResult opened = sysfile::open(name, sysfile::OpenMode::Read);
    if (opened.error)
        return false;
    const sysfile::UniqueHandle handle(opened.handle);
    const auto status = sysfile::status(handle.get());
    if (!status || FileStamp{status->identity, status->size, status->modified} != stamp)
        return false;
    HandleSource source(handle.get());
    try {
        model.load(source, status->size);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

RecoveredText parseRecord(std::string_view bytes) {
    const RecoveredText damaged;
    RecordReader reader(bytes);
    const auto header = readHeader(reader);
    const auto base = header ? reader.line() : std::nullopt;
    if (!base)
        return damaged;
    TextModel model;
    if (const auto length = numbersAfter<std::int64_t>(*base, "base text", 1)) {
        const auto text = reader.block(length->front());
        if (!text)
            return damaged;
        model.load(*text);
    } else if (const auto file = numbersAfter<std::uint64_t>(*base, "base file", 4)) {
        const auto& f = *file;
        const FileStamp stamp{
            {f[0], f[1]}, static_cast<std::int64_t>(f[2]), static_cast<std::int64_t>(f[3])};
        if (!loadUnchangedFile(header->boundFile, stamp, model))
            return {RecoveredText::Outcome::FileChanged, {}};
    } else {
        return damaged;
    }
    // The edits in order; one cut short at the end is what a kill left, and goes.
    while (!reader.atEnd()) {
        const auto line = reader.line();
        if (!line)
            break;
        const auto edit = numbersAfter<std::int64_t>(*line, "e", 3);
        if (!edit)
            return damaged;
        if (reader.endsWithin((*edit)[2]))
            break;
        const auto inserted = reader.block((*edit)[2]);
        if (!inserted)
            return damaged;
        try {
            model.replace((*edit)[0], (*edit)[1], *inserted);
        } catch (const std::out_of_range&) {
            return damaged;
        }
    }
    return {RecoveredText::Outcome::Text, model.text()};
}

std::string dateText(std::int64_t nanoseconds) {
    const auto seconds = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        return "?";
    char text[48];
    std::snprintf(text, sizeof text, "%d. %d. %d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min);
    return text;
}

bool isUniqueName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + UniquePartLength && name.starts_with(prefix) &&
           std::ranges::all_of(name.substr(prefix.size()), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

} // namespace

std::optional<FileStamp> stampOf(const std::string& name) {
    const auto status = sysfile::status(name);
    if (!status || status->kind != sysfile::FileKind::Regular)
        return std::nullopt;
    return FileStamp{status->identity, status->size, status->modified};
}

UnsavedTextRecord::UnsavedTextRecord(const TextModel& model)
    : model_(model) {}

UnsavedTextRecord::~UnsavedTextRecord() {
    if (kept_) {
        // The folder keeps its record for the next start.
        record_ = {};
        if (folder_)
            folder_->letGo();
        return;
    }
    remove();
}

std::string UnsavedTextRecord::recordName() const {
    return record_ && folder_ ? folder_->path() + "/" + RecordFile : std::string();
}

void UnsavedTextRecord::settle(bool modified, const std::string& boundFile, bool changedMeanwhile) {
    if (!enabled_)
        return;
    if (!modified) {
        remove();
        error_ = {};
        baseline_ = Baseline{};
        if (!boundFile.empty()) {
            baseline_->file = stampOf(boundFile);
            if (!baseline_->file)
                baseline_.reset();
        } else if (model_.size() != 0) {
            baseline_.reset();
        }
        return;
    }
    baseline_.reset();
    if (changedMeanwhile || !record_)
        startWhole(boundFile);
}

void UnsavedTextRecord::changed(const TextChange& change, const std::string& boundFile) {
    // After a failure the edits are not written again until the next command tries: a
    // full folder would make every key write the whole text.
    if (!enabled_ || error_)
        return;
    if (!record_ || change.wholeText) {
        const std::optional<Baseline> base = std::exchange(baseline_, std::nullopt);
        if (record_ || change.wholeText || !base) {
            startWhole(boundFile);
            return;
        }
        // The text before this change is the baseline: the journal starts over it.
        startJournal(boundFile, base->file);
        if (!record_)
            return;
    }
    const std::string head = "e " + number(change.position) + " " + number(change.removed) + " " +
                             number(change.inserted) + "\n";
    if (change.inserted < 1024) {
        append(head + model_.bytes(change.position, change.inserted) + "\n");
    } else {
        // A long insertion (a paste) goes from the text's own pieces, never copied; an
        // edit cut short by a kill is left out when read.
        append(head);
        RecordSink sink(*this);
        model_.save(sink, change.position, change.inserted);
        append("\n");
    }
    journalBytes_ += static_cast<std::int64_t>(head.size()) + change.inserted + 1;
    // A journal longer than the text costs more to replay than the text to write.
    if (record_ && journalBytes_ > model_.size() + RecordMargin)
        startWhole(boundFile);
}

void UnsavedTextRecord::startWhole(const std::string& boundFile) {
    begin(fileHeader(boundFile), true);
}

void UnsavedTextRecord::startJournal(const std::string& boundFile,
                                     const std::optional<FileStamp>& base) {
    // Over the empty text when there is no file.
    begin(fileHeader(boundFile) + (base ? stampLine(*base) : std::string("base text 0\n\n")),
          false);
}

// Writes a record anew under a partial name and puts it in the place of the one before,
// so that a kill meanwhile leaves the one before as it was.
bool UnsavedTextRecord::begin(const std::string& header, bool withText) {
    record_ = {};
    journalBytes_ = 0;
    if (!folder_ || folder_->path().empty()) {
        sysfile::Error noRoom;
        const std::string base = roomyPrivateFolderBase(2 * model_.size() + RecordMargin, noRoom);
        folder_ = std::make_unique<HeldFolder>(base, RecordFolderPrefix);
        if (folder_->path().empty()) {
            error_ = noRoom ? noRoom : folder_->error();
            folder_.reset();
            return false;
        }
    }
    const std::string partial = folder_->path() + "/" + PartialRecordFile;
    sysfile::unlink(partial); // one a failed attempt left; none is the usual case
    const sysfile::OpenResult opened =
        sysfile::open(partial, sysfile::OpenMode::CreateNewWrite, sysfile::OwnerReadWrite);
    if ((error_ = opened.error))
        return false;
    sysfile::UniqueHandle made(opened.handle);
    sysfile::Error error;
    if (withText) {
        error = writeWhole(made.get(), header, model_);
    } else {
        error = sysfile::write(made.get(), header.data(), header.size()).error;
    }
    if (!error)
        error = sysfile::rename(partial, folder_->path() + "/" + RecordFile);
    if ((error_ = error)) {
        made = {};
        sysfile::unlink(partial);
        return false;
    }
    record_ = std::move(made);
    return true;
}

void UnsavedTextRecord::append(std::string_view bytes) {
    if (!record_)
        return;
    if (const sysfile::Error error =
            sysfile::write(record_.get(), bytes.data(), bytes.size()).error) {
        // What was written before stays whole: a cut edit is left out when read. The next
        // change writes the whole text again.
        error_ = error;
        record_ = {};
    }
}

void UnsavedTextRecord::remove() {
    record_ = {};
    journalBytes_ = 0;
    if (!folder_)
        return;
    sysfile::unlink(folder_->path() + "/" + RecordFile);
    sysfile::unlink(folder_->path() + "/" + PartialRecordFile);
    // A folder that could not go is left to the next start, which removes it.
    folder_->remove();
    folder_.reset();
}

sysfile::Error keepDurably(const TextModel& model, const std::string& boundFile) {
    const std::string base = programStateFolder();
    if (base.empty())
        return {sysfile::Fault::NotFound};
    if (const sysfile::Error error = sysfile::makePrivateFolder(base))
        return error;
    sysfile::NewFile partial =
        sysfile::createUnique(base, StatePartialPrefix, sysfile::OwnerReadWrite, false);
    if (partial.error)
        return partial.error;
    sysfile::UniqueHandle handle(partial.handle);
    const auto fail = [&](sysfile::Error error) {
        handle = {};
        sysfile::unlink(partial.name);
        return error;
    };
    if (const sysfile::Error error = writeWhole(handle.get(), fileHeader(boundFile), model))
        return fail(error);
    if (const sysfile::Error error = sysfile::sync(handle.get()))
        return fail(error);
    if (const sysfile::Error error = handle.close())
        return fail(error);
    const std::string unique = partial.name.substr(partial.name.size() - UniquePartLength);
    const std::string whole = base + "/" + StatePrefix + unique;
    if (const sysfile::Error error = sysfile::rename(partial.name, whole))
        return fail(error);
    return sysfile::syncFolderOf(whole);
}

RecoveredText readRecord(const std::string& name) {
    sysfile::Error error;
    const std::string bytes = readAll(name, error);
    if (error)
        return {};
    return parseRecord(bytes);
}

RecoveredText LeftRecord::read() const {
    return readRecord(record_);
}

sysfile::Error LeftRecord::remove() {
    sysfile::Error error = sysfile::unlink(record_);
    if (!folder_.empty()) {
        sysfile::unlink(folder_ + "/" + PartialRecordFile);
        if (!error)
            error = removeLeftHeldFolder(folder_);
    }
    hold_ = {};
    return error;
}

std::string LeftRecord::keepAside() {
    std::string aside;
    if (!folder_.empty()) {
        aside = folder_ + "/" + AsideFile;
    } else {
        const std::string folder = sysfile::folderOf(record_);
        aside = folder + "/" + StateAsidePrefix + record_.substr(record_.size() - UniquePartLength);
    }
    // One that cannot be renamed is offered again at the next start.
    if (sysfile::rename(record_, aside))
        aside = record_;
    hold_ = {};
    return aside;
}

std::vector<LeftRecord> findLeftRecords() {
    std::vector<std::string> bases = privateFolderBases();
    // Folders a run killed before it had made its first record hold nothing to offer.
    removeStaleHeldFolders(bases, RecordFolderPrefix,
                           [](std::string_view name) { return name == PartialRecordFile; });
    std::vector<LeftRecord> found;
    const auto take = [&](std::string record, std::string folder, sysfile::UniqueHandle hold) {
        sysfile::Error error;
        const auto status = sysfile::status(record, error);
        if (!status || status->kind != sysfile::FileKind::Regular)
            return;
        LeftRecord left;
        left.record_ = std::move(record);
        left.folder_ = std::move(folder);
        left.hold_ = std::move(hold);
        left.savedAt_ = status->modified;
        // The header alone, for the question: the name of the file.
        const sysfile::OpenResult opened = sysfile::open(left.record_, sysfile::OpenMode::Read);
        if (!opened.error) {
            const sysfile::UniqueHandle handle(opened.handle);
            std::string start(8192, '\0');
            const sysfile::IoResult got = sysfile::read(handle.get(), start.data(), start.size());
            start.resize(got.bytes);
            RecordReader reader(start);
            if (const auto header = readHeader(reader))
                left.boundFile_ = header->boundFile;
        }
        found.push_back(std::move(left));
    };
    const std::string state = programStateFolder();
    for (const std::string& base : bases) {
        if (base == state && !sysfile::isPrivateFolderOfMine(base))
            continue;
        for (const std::string& name : sysfile::namesIn(base)) {
            const std::string path = base + "/" + name;
            if (isUniqueName(name, RecordFolderPrefix)) {
                // Another user's, or one a running instance holds, is left alone.
                if (!sysfile::isPrivateFolderOfMine(path))
                    continue;
                sysfile::UniqueHandle hold = sysfile::holdUnheldFolderOfMine(path);
                if (hold)
                    take(path + "/" + RecordFile, path, std::move(hold));
            } else if (base == state && isUniqueName(name, StatePrefix)) {
                const sysfile::OpenResult opened = sysfile::open(path, sysfile::OpenMode::Read);
                if (opened.error)
                    continue;
                sysfile::UniqueHandle hold(opened.handle);
                if (!sysfile::lockExclusive(hold.get()))
                    take(path, {}, std::move(hold));
            }
        }
    }
    std::ranges::sort(
        found, [](const LeftRecord& a, const LeftRecord& b) { return a.savedAt() > b.savedAt(); });
    return found;
}

std::string recoveryQuestion(const LeftRecord& record) {
    std::string question = Text::QuestionBefore + dateText(record.savedAt());
    if (!record.boundFile().empty())
        question += " (" + sysfile::baseName(record.boundFile()) + ")";
    return question + Text::QuestionAfter;
}

std::string fileChangedMessage(const LeftRecord& record, const std::string& asideName) {
    return Text::ChangedBefore + record.boundFile() + Text::ChangedFrom +
           dateText(record.savedAt()) + Text::ChangedAfter + asideName;
}

std::string recordFailedMessage(sysfile::Error error) {
    return Text::RecordFailed + ioErrorText(sysfile::ioCode(error));
}

std::string damagedMessage(const LeftRecord& record, const std::string& asideName) {
    return Text::DamagedBefore + dateText(record.savedAt()) + Text::DamagedAfter + asideName;
}

} // namespace velorn
