// Fails every file operation of every command in turn, through the text-file layer's
// seam, and checks what follows: the program goes on and the next command works, the
// messages are the failed steps' own in their order, no file the user had is damaged,
// the editor holds the old text or the right new one, and nothing is left behind.
//
// VELORN_SWEEP=full fails every N; the default samples N where a file has many calls.
#include "cipher/file_cipher_job.h"
#include "tests/editor_fixture.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

#include <functional>
#include <set>
#include <utility>

using namespace velorn;
using namespace testing_support;
using velorn::sysfile::Operation;
namespace seam = velorn::sysfile::seam;

namespace {

// The messages a command may show, step by step; a step marked `repeats` (the line
// loop) may show its messages any number of times.
struct Step {
    std::set<std::string> messages;
    bool repeats = false;
};
using StepOrder = std::vector<Step>;

// True when every message matches a step at or after the previous message's step.
bool inStepOrder(const std::vector<std::string>& log, const StepOrder& order, std::string& why) {
    std::size_t at = 0;
    for (const auto& message : log) {
        std::size_t i = at;
        while (i < order.size() && !order[i].messages.contains(message))
            ++i;
        if (i == order.size()) {
            why = "unexpected or out of order: " + message;
            return false;
        }
        at = order[i].repeats ? i : i + 1;
    }
    return true;
}

const std::string Report = "report"; // the default error report, whatever its text

const StepOrder FileJobOrder = {
    {{"error: " + expected_text::OpenIn}},
    {{"error: " + expected_text::SizeUnknown}},
    {{"error: " + expected_text::CloseMeasured}},
    {{"error: " + expected_text::OpenIn}},
    {{"error: " + expected_text::OpenOut}},
    {{"error: " + expected_text::ReadIn, "error: " + expected_text::WriteOut}, true},
    {{Report}},
    {{"error: " + expected_text::CloseIn}},
    {{"error: " + expected_text::CloseOut}},
    {{"ask: " + expected_text::EraseQuestion, "error: " + expected_text::Incomplete}},
    {{"error: " + expected_text::EraseFailed}},
};

const StepOrder TextJobOrder = {
    {{"error: " + expected_text::WorkSave}},
    {{"error: " + expected_text::WorkOpen}},
    {{"error: " + expected_text::WorkSize}},
    {{"error: " + expected_text::WorkClose}},
    {{"error: " + expected_text::WorkOpen}},
    {{"error: " + expected_text::WorkOpen}},
    {{"error: " + expected_text::WorkRead, "error: " + expected_text::WorkSave}, true},
    {{Report}},
    {{"error: " + expected_text::WorkCloseInput}},
    {{"error: " + expected_text::WorkClose}},
    {{"error: " + expected_text::WorkLoad, "error: " + expected_text::Byte26}},
    {{"error: " + expected_text::WorkErase}},
    {{"error: " + expected_text::WorkErase}},
};

const StepOrder SaveOrder = {
    {{"error: " + expected_text::Opening}},
    {{"error: " + expected_text::Saving}},
    {{"error: " + expected_text::Closing}},
};

// Messages that answer every question alike and log the default report as "report".
class SweepMessages : public ScriptedMessages {
public:
    explicit SweepMessages(bool yes)
        : yes_(yes) {}
    bool askYesNo(const std::string& text) override {
        log.push_back("ask: " + text);
        return yes_;
    }

private:
    bool yes_;
};

struct Input {
    const char* name;
    std::string bytes;
};

std::vector<Input> inputs() {
    std::string big;
    while (big.size() < 1'000'000)
        big += std::string(78, 'a' + static_cast<char>(big.size() % 26)) + "\r\n";
    return {
        {"empty", ""},
        // Czech in Windows-1250, as the editor keeps it: a UTF-8 file would be asked about.
        {"one line without end", "jedin\xFD \xF8\xE1"
                                 "dek"},
        {"CR LF lines", "prvn\xED\r\ndruh\xFD\r\nt\xF8"
                        "et\xED\r\n"},
        {"lone CR", "a\rb\rc\r"},
        {"LF only", "a\nb\nc\n"},
        {"byte 26 inside", "p\xF8"
                           "ed\x1a"
                           "za\r\n"},
        {"300-byte line", std::string(300, 'x') + "\r\n" + std::string(10, 'y')},
        {"1 MB", big},
    };
}

bool fullSweep() {
    return qEnvironmentVariable("VELORN_SWEEP") == "full";
}

// Which N to fail for an operation called `count` times.
std::vector<long> callsToFail(long count) {
    std::vector<long> chosen;
    if (fullSweep() || count <= 40) {
        for (long n = 1; n <= count; ++n)
            chosen.push_back(n);
        return chosen;
    }
    for (long n = 1; n <= 12; ++n)
        chosen.push_back(n);
    for (long k = 1; k <= 12; ++k)
        chosen.push_back(12 + (count - 24) * k / 13);
    for (long n = count - 11; n <= count; ++n)
        chosen.push_back(n);
    return chosen;
}

constexpr Operation AllOperations[] = {
    Operation::Open,     Operation::Read,   Operation::Write,      Operation::Close,
    Operation::Unlink,   Operation::Rename, Operation::Reserve,    Operation::Identity,
    Operation::Truncate, Operation::Sync,   Operation::MakeFolder, Operation::RemoveFolder,
    Operation::Stat,     Operation::Link};
constexpr sysfile::Fault Errors[] = {sysfile::Fault::DeviceError, sysfile::Fault::NoSpace,
                                     sysfile::Fault::AccessDenied};

const char* operationName(Operation operation) {
    switch (operation) {
    case Operation::Open:
        return "open";
    case Operation::Read:
        return "read";
    case Operation::Write:
        return "write";
    case Operation::Close:
        return "close";
    case Operation::Unlink:
        return "unlink";
    case Operation::Rename:
        return "rename";
    case Operation::Reserve:
        return "reserve";
    case Operation::Identity:
        return "identity";
    case Operation::Truncate:
        return "truncate";
    case Operation::Sync:
        return "sync";
    case Operation::MakeFolder:
        return "make folder";
    case Operation::RemoveFolder:
        return "remove folder";
    case Operation::Stat:
        return "stat";
    case Operation::Link:
        return "link";
    }
    return "?";
}

// One command on one input, made anew for every run.
class Scenario {
public:
    virtual ~Scenario() = default;
    // Sets up the files and the editor.
    virtual void prepare(const QString& folder, const std::string& input) = 0;
    // Runs the command; the default report's text is logged as "report".
    virtual void run(SweepMessages& messages) = 0;
    // Checks what a run left; `failed` tells whether any message or report was shown.
    virtual void check(const std::vector<std::string>& log, QString& problem) = 0;
    virtual const StepOrder& order() const = 0;
    // Puts back what a run was meant to use up (an erased source) before the next run.
    virtual void prepareNext() {}
};

struct NullTurn : velorn::EventLoopTurn {
    void turn() override {}
};

class FileJobScenario : public Scenario {
public:
    FileJobScenario(bool encrypt, bool eraseOnYes)
        : encrypt_(encrypt)
        , yes_(eraseOnYes) {}

    void prepare(const QString& folder, const std::string& input) override {
        source_ = (folder + "/zdroj.txt").toStdString();
        target_ = (folder + "/cil.txt").toStdString();
        input_ = input;
        writeBytes(QString::fromStdString(source_), input);
        QFile::remove(QString::fromStdString(target_));
    }
    void run(SweepMessages& messages) override {
        RecordingGauge gauge;
        NullTurn turn;
        flag_.clear();
        try {
            velorn::cipherFile(encrypt_, source_, target_, flag_, {gauge, messages, turn});
        } catch (const std::exception&) {
            messages.log.push_back(Report);
        }
    }
    void check(const std::vector<std::string>& log, QString& problem) override {
        if (flag_.isSet())
            problem += "fileErrorFlag left set; ";
        const bool erased = !QFile::exists(QString::fromStdString(source_));
        const bool eraseFailed =
            std::ranges::count(log, "error: " + expected_text::EraseFailed) > 0;
        if (erased) {
            if (!yes_ || eraseFailed ||
                !std::ranges::count(log, "ask: " + expected_text::EraseQuestion))
                problem += "source erased without a Yes that succeeded; ";
        } else if (readBytes(QString::fromStdString(source_)) != input_) {
            problem += "source changed; ";
        }
        const bool asked = std::ranges::count(log, "ask: " + expected_text::EraseQuestion) > 0;
        if (yes_ && !erased && asked && !eraseFailed)
            problem += "Yes did not erase; ";
        // The question comes only after a complete copy.
        if (asked && readBytes(QString::fromStdString(target_)) != expected_)
            problem += "asked to erase after an incomplete copy; ";
    }
    const StepOrder& order() const override { return FileJobOrder; }
    void prepareNext() override {
        if (!QFile::exists(QString::fromStdString(source_)))
            writeBytes(QString::fromStdString(source_), input_);
    }
    bool answer() const { return yes_; }
    // What a clean run writes to the target.
    void setExpected(std::string bytes) { expected_ = std::move(bytes); }
    std::string target() const { return readBytes(QString::fromStdString(target_)); }

private:
    bool encrypt_;
    bool yes_;
    std::string source_, target_, input_, expected_;
    velorn::ErrorFlag flag_;
};

class TextJobScenario : public Scenario {
public:
    void prepare(const QString&, const std::string& input) override {
        editor_ = std::make_unique<EditorFixture>(OwnServices{.messages = &messages_});
        editor_->memo.replaceText(input);
        before_ = editor_->memo.text();
    }
    void run(SweepMessages& messages) override {
        messages_.log.clear();
        try {
            editor_->session.cipherText(true);
        } catch (const std::exception&) {
            messages_.log.push_back(Report);
        }
        messages.log = messages_.log;
    }
    void check(const std::vector<std::string>&, QString& problem) override {
        if (editor_->session.errorFlag())
            problem += "the error flag left set; ";
        if (editor_->memo.isHidden())
            problem += "memo left hidden; ";
        const auto now = editor_->memo.text();
        if (now != before_ && now != expected_)
            problem += "memo holds neither the old nor the enciphered text; ";
    }
    const StepOrder& order() const override { return TextJobOrder; }
    void setExpected(std::string text) { expected_ = std::move(text); }
    std::string text() const { return editor_->memo.text(); }

private:
    // The job asks nothing.
    SweepMessages messages_{false};
    std::unique_ptr<EditorFixture> editor_;
    std::string before_, expected_;
};

// Open, Save to the bound file and Save As share a document over a real memo. A save
// in place is made by a second link to the file, which a copy cannot stand in for.
class DocumentScenario : public Scenario {
public:
    enum class Command { Open, Save, SaveInPlace, SaveAs };
    explicit DocumentScenario(Command command)
        : command_(command) {}

    void prepare(const QString& folder, const std::string& input) override {
        folder_ = folder;
        file_ = (folder + "/dokument.txt").toStdString();
        // In Windows-1250, as the editor keeps it: a UTF-8 file would be asked about.
        const std::string onDisk = command_ == Command::Open ? input : std::string("star\xE9\r\n");
        writeBytes(QString::fromStdString(file_), onDisk);
        onDisk_ = onDisk;
        // Save As first asks to replace the file that stands under its name.
        saveAsOrder_ = {{{"ask: " + expected_text::replaceQuestion(file_)}},
                        {{"error: " + expected_text::Saving}},
                        {{"note: " + expected_text::SavedTo}}};
        if (command_ == Command::SaveInPlace) {
            // Beside the document, but in a folder of its own, so the check below sees
            // only what a save leaves beside the document.
            QDir(folder).mkdir("links");
            link_ = (folder + "/links/odkaz.txt").toStdString();
            QVERIFY(::link(file_.c_str(), link_.c_str()) == 0);
        }
        // Save As is told yes when it asks to replace the file.
        messages_ = std::make_unique<SweepMessages>(true);
        editor_ = std::make_unique<EditorFixture>(OwnServices{.messages = messages_.get()});
        EditorSession& session = editor_->session;
        session.activationReset();
        if (command_ == Command::Open) {
            editor_->memo.replaceText("předtím");
            editor_->openDialog.answers.push_back(file_);
        } else {
            if (command_ != Command::SaveAs)
                session.openWithoutAsking(file_);
            else
                editor_->saveDialog.answers.push_back(file_);
            editor_->memo.replaceText(input);
        }
        before_ = state();
        memoBefore_ = editor_->memo.text();
    }
    void run(SweepMessages& messages) override {
        messages_->log.clear();
        seam::startLog();
        try {
            switch (command_) {
            case Command::Open:
                editor_->session.openWithoutAsking();
                break;
            case Command::Save:
            case Command::SaveInPlace:
                editor_->session.save();
                break;
            case Command::SaveAs:
                editor_->session.saveAs();
                break;
            }
        } catch (const std::exception&) {
            messages_->log.push_back(Report);
        }
        messages.log = messages_->log;
        noteDurableSteps(seam::log());
    }
    void check(const std::vector<std::string>& log, QString& problem) override {
        if (editor_->session.errorFlag())
            problem += "the error flag left set; ";
        const bool failed = std::ranges::any_of(
            log, [](const std::string& m) { return m.starts_with("error: ") || m == Report; });
        const State now = state();
        if (command_ == Command::Open) {
            if (failed && now != before_)
                problem += "a failed open changed the document state; ";
            if (failed && editor_->memo.text() != memoBefore_ && editor_->memo.text() != opened())
                problem += "memo holds a mix; ";
            if (!failed && editor_->memo.text() != opened())
                problem += "opened text wrong; ";
            return;
        }
        const std::string onDisk = readBytes(QString::fromStdString(file_));
        if (failed) {
            // Once renamed, the copy stays even when its folder will not sync: the save
            // still fails, as it is not known to last.
            if (onDisk != onDisk_ && !(renamedIntoPlace_ && onDisk == memoBefore_))
                problem += "a failed save damaged the file; ";
            if (now != before_)
                problem += "a failed save changed the document state; ";
        } else if (onDisk != memoBefore_) {
            problem += "the saved file differs from the text; ";
        }
        if (command_ == Command::SaveInPlace && readBytes(QString::fromStdString(link_)) != onDisk)
            problem += "the other link holds other bytes than the file; ";
        auto left = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
        // A backup whose removal failed after the commit stays; it holds the old text.
        for (const auto& backup : backupsKept_) {
            if (readBytes(QString::fromStdString(backup)) == onDisk_)
                left.removeAll(QFileInfo(QString::fromStdString(backup)).fileName());
        }
        if (left != QStringList{"dokument.txt"})
            problem += "files left beside the document: " + left.join(",") + "; ";
    }
    const StepOrder& order() const override {
        static const StepOrder open = {{{Report}}};
        switch (command_) {
        case Command::Open:
            return open;
        case Command::Save:
        case Command::SaveInPlace:
            return SaveOrder;
        case Command::SaveAs:
            return saveAsOrder_;
        }
        return open;
    }
    bool noteMatches(const std::string& message) const {
        return message == "note: " + expected_text::SavedTo + file_;
    }

private:
    using State = std::tuple<bool, bool, std::string>;
    State state() const {
        const EditorSession& session = editor_->session;
        return {session.hasFileName(), session.isModified(), session.boundFile()};
    }
    // What the seam's log tells of the run: whether the copy was renamed over the file
    // (the folder's sync comes only after a rename that worked), and which backups a
    // failed removal left.
    void noteDurableSteps(const std::vector<std::pair<Operation, std::string>>& log) {
        renamedIntoPlace_ = false;
        backupsKept_.clear();
        bool renamed = false;
        const std::string folder = QFileInfo(folder_).canonicalFilePath().toStdString();
        for (const auto& [operation, name] : log) {
            if (operation == Operation::Rename && name == file_)
                renamed = true;
            if (operation == Operation::Sync && renamed &&
                QFileInfo(QString::fromStdString(name)).canonicalFilePath().toStdString() == folder)
                renamedIntoPlace_ = true;
            if (operation == Operation::Unlink && name.find(".velorn-backup-") != name.npos &&
                QFile::exists(QString::fromStdString(name)))
                backupsKept_.push_back(name);
        }
    }

    bool renamedIntoPlace_ = false;
    std::vector<std::string> backupsKept_;
    std::string opened() const {
        std::string normalised;
        for (std::size_t i = 0; i < onDisk_.size(); ++i) {
            const char c = onDisk_[i];
            if (c == '\r') {
                normalised += "\r\n";
                if (i + 1 < onDisk_.size() && onDisk_[i + 1] == '\n')
                    ++i;
            } else if (c == '\n') {
                normalised += "\r\n";
            } else {
                normalised += c;
            }
        }
        return normalised;
    }

    Command command_;
    QString folder_;
    std::string file_, link_, onDisk_, memoBefore_;
    StepOrder saveAsOrder_;
    State before_;
    std::unique_ptr<SweepMessages> messages_;
    std::unique_ptr<EditorFixture> editor_;
};

} // namespace

// Makes a fresh scenario of one command.
using MakeScenario = std::function<std::unique_ptr<Scenario>()>;
Q_DECLARE_METATYPE(MakeScenario)

class TstFailureSweep : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sweep_data();
    void sweep();
    void cleanupTestCase();

private:
    QTemporaryDir root_;
    long runs_ = 0;
};

void TstFailureSweep::initTestCase() {
    QVERIFY(root_.isValid());
    // The editor job's private folders go here, so that what it leaves can be seen: the
    // runtime folder, or the temporary folder when looking that up fails.
    QDir(root_.path()).mkdir("tmp");
    QFile::setPermissions(root_.path() + "/tmp",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("TMPDIR", QFile::encodeName(root_.path() + "/tmp"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root_.path() + "/tmp"));
}

void TstFailureSweep::cleanupTestCase() {
    qInfo("failure cases swept: %ld", runs_);
}

void TstFailureSweep::sweep_data() {
    QTest::addColumn<MakeScenario>("make");
    QTest::addColumn<std::string>("bytes");
    const std::pair<const char*, MakeScenario> commands[] = {
        {"encipher file", [] { return std::make_unique<FileJobScenario>(true, false); }},
        {"decipher file", [] { return std::make_unique<FileJobScenario>(false, false); }},
        {"erase after the question", [] { return std::make_unique<FileJobScenario>(true, true); }},
        {"editor text", [] { return std::make_unique<TextJobScenario>(); }},
        {"open",
         [] { return std::make_unique<DocumentScenario>(DocumentScenario::Command::Open); }},
        {"save",
         [] { return std::make_unique<DocumentScenario>(DocumentScenario::Command::Save); }},
        {"save in place",
         [] { return std::make_unique<DocumentScenario>(DocumentScenario::Command::SaveInPlace); }},
        {"save as",
         [] { return std::make_unique<DocumentScenario>(DocumentScenario::Command::SaveAs); }},
    };
    const auto all = inputs();
    for (const auto& [name, make] : commands)
        for (const Input& input : all)
            QTest::addRow("%s, %s", name, input.name) << make << input.bytes;
}

void TstFailureSweep::sweep() {
    QFETCH(MakeScenario, make);
    QFETCH(std::string, bytes);
    const QString folder = root_.path() + "/work";
    const QString privateFolders = root_.path() + "/tmp";

    auto fresh = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        auto scenario = make();
        scenario->prepare(folder, bytes);
        return scenario;
    };

    // What a run shows that the user must take as a failure.
    const auto failures = [](const std::vector<std::string>& log) {
        std::vector<std::string> shown;
        std::ranges::copy_if(log, std::back_inserter(shown), [](const std::string& m) {
            return m.starts_with("error: ") || m == Report;
        });
        return shown;
    };

    // A clean run counts the calls of each kind and gives the right result.
    seam::reset();
    std::string enciphered;
    std::string written;
    std::vector<std::string> cleanFailures;
    std::array<long, velorn::sysfile::OperationCount> counts{};
    {
        auto scenario = fresh();
        // The calls of the command alone are counted, not those of setting it up.
        seam::reset();
        SweepMessages messages(false);
        scenario->run(messages);
        for (auto operation : AllOperations)
            counts[static_cast<std::size_t>(operation)] = seam::count(operation);
        if (auto* text = dynamic_cast<TextJobScenario*>(scenario.get()))
            enciphered = text->text();
        if (auto* job = dynamic_cast<FileJobScenario*>(scenario.get()))
            written = job->target();
        // A source with a byte 26 before its end is kept even with nothing failing.
        cleanFailures = failures(messages.log);
    }
    seam::reset();

    const int descriptorsBefore = openDescriptorCount();
    QStringList problems;
    for (auto operation : AllOperations) {
        for (long n : callsToFail(counts[static_cast<std::size_t>(operation)])) {
            for (const sysfile::Fault error : Errors) {
                auto scenario = fresh();
                if (auto* text = dynamic_cast<TextJobScenario*>(scenario.get()))
                    text->setExpected(enciphered);
                if (auto* job = dynamic_cast<FileJobScenario*>(scenario.get()))
                    job->setExpected(written);
                const bool yes = [&] {
                    auto* job = dynamic_cast<FileJobScenario*>(scenario.get());
                    return job && job->answer();
                }();
                SweepMessages messages(yes);
                seam::reset();
                seam::failNth(operation, n, error);
                scenario->run(messages);
                seam::reset();
                ++runs_;

                QString problem;
                std::string why;
                std::vector<std::string> log = messages.log;
                if (auto* document = dynamic_cast<DocumentScenario*>(scenario.get()))
                    std::erase_if(log,
                                  [&](const std::string& m) { return document->noteMatches(m); });
                if (!inStepOrder(log, scenario->order(), why))
                    problem += QString::fromStdString(why) + "; ";
                scenario->check(messages.log, problem);
                if (openDescriptorCount() != descriptorsBefore)
                    problem += "a descriptor was left open; ";
                // A work file stays only where its erase failed and said so.
                const bool eraseReported =
                    std::ranges::count(messages.log, "error: " + expected_text::WorkErase);
                if (!QDir(privateFolders).isEmpty() && !eraseReported)
                    problem += "work files left behind; ";
                QDir(privateFolders).removeRecursively();
                QDir().mkpath(privateFolders);

                // The next command works: the same command again, with nothing failing,
                // shows no more than a clean run does.
                SweepMessages again(yes);
                scenario->prepareNext();
                scenario->run(again);
                if (const auto shown = failures(again.log); shown != cleanFailures)
                    problem += "the next run failed: " +
                               QString::fromStdString(shown.empty() ? "" : shown.front()) + "; ";

                if (!problem.isEmpty())
                    problems << QString("%1 call %2 failing with %3: %4")
                                    .arg(operationName(operation))
                                    .arg(n)
                                    .arg(int(error))
                                    .arg(problem);
            }
        }
    }
    QDir(folder).removeRecursively();
    if (!problems.isEmpty())
        QFAIL(qPrintable(problems.mid(0, 10).join('\n')));
}

QTEST_MAIN(TstFailureSweep)
#include "tst_failure_sweep.moc"
