// The recovery record without a window: the journal replays to exactly the text, a kill
// cutting an edit short loses that edit only, a changed file or a damaged record is told
// apart, the state folder's record is durable in the order of a save, and records of
// others or of a running instance are left alone.

#include "session/recovery_record.h"
#include "tests/durable_steps.h"
#include "tests/test_support.h"
#include "textfile/fault_seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace velorn;
using testing_support::readBytes;
using testing_support::writeBytes;
namespace seam = sysfile::seam;
using Op = sysfile::Operation;

namespace {

// One edit of a script: typing, deleting, a paste, undo, redo, a whole text.
enum class Edit { Type, Delete, Paste, Undo, Redo, Whole };

// Makes one random edit through the model's public methods, so that the change listeners hear of
// it as they would in the editor. The generator is passed in, and its seed makes a failing row
// repeatable.
void apply(TextModel& model, Edit edit, std::mt19937& random) {
    const auto at = [&](std::int64_t size) {
        std::int64_t place = std::uniform_int_distribution<std::int64_t>(0, size)(random);
        // Never between the CR and the LF of a line end.
        if (place > 0 && place < size && model.byteAt(place) == '\n')
            --place;
        return place;
    };
    switch (edit) {
    case Edit::Type:
        model.insert(at(model.size()), std::string(1, char('a' + random() % 26)), EditKind::Typing);
        break;
    case Edit::Delete:
        if (model.size() > 0) {
            const std::int64_t place = at(model.size() - 1);
            // A CR is removed together with its LF, two bytes as one edit; anything else is
            // removed by a single byte.
            const std::int64_t length = model.byteAt(place) == '\r' ? 2 : 1;
            model.remove(place, length, EditKind::Deleting);
        }
        break;
    case Edit::Paste:
        // Between 10 and about 3000 bytes at once, so a few pastes already make the journal large.
        model.insert(at(model.size()), "vloženo\r\n" + std::string(random() % 3000, 'p'));
        break;
    case Edit::Undo:
        model.undo();
        break;
    case Edit::Redo:
        model.redo();
        break;
    case Edit::Whole:
        model.load(std::string_view("celý nový text\r\n"));
        break;
    }
}

} // namespace

class TstRecoveryRecord : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replaysToTheText_data();
    void replaysToTheText();
    void cutEditIsLeftOut_data();
    void cutEditIsLeftOut();
    void changedFileIsTold();
    void damagedRecordIsTold_data();
    void damagedRecordIsTold();
    void savedOrNewRemovesIt();
    void durableOrder();
    void othersAndHeldAreLeftAlone();

private:
    // Held by pointer so that init() can make a new folder for each test and each data row, and
    // cleanup() can remove it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString runtime_;
    QString state_;
};

void TstRecoveryRecord::init() {
    // Folders of this test's own: no other test's record is offered, none of these goes
    // to another test.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    runtime_ = dir_->filePath("runtime");
    // Only named, not created: a test that needs the state folder relies on the tested code to
    // make it.
    state_ = dir_->filePath("state");
    QVERIFY(QDir().mkpath(runtime_));
    // A runtime folder is expected to be its owner's alone, and mkpath would follow the umask
    // instead.
    QVERIFY(QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_));
    qputenv("TMPDIR", QFile::encodeName(dir_->path()));
}

// Runs after failed tests too, so neither a seam log that was started nor a folder is carried into
// the next one.
void TstRecoveryRecord::cleanup() {
    seam::reset();
    dir_.reset();
}

void TstRecoveryRecord::replaysToTheText_data() {
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QList<int>>("edits");
    QTest::addColumn<int>("seed");
    // Each script begins with an edit that changes even an empty text, because the record must
    // exist after the first one.
    const QList<int> typing{int(Edit::Type), int(Edit::Type), int(Edit::Delete), int(Edit::Type)};
    // After both Undo steps the text is back where it began, yet the record is still expected:
    // undoing alone does not count as saving.
    const QList<int> undoing{int(Edit::Paste), int(Edit::Type), int(Edit::Undo),
                             int(Edit::Undo),  int(Edit::Redo), int(Edit::Delete)};
    const QList<int> whole{int(Edit::Type), int(Edit::Whole), int(Edit::Type), int(Edit::Paste)};
    QList<int> many;
    for (int i = 0; i < 400; ++i)
        many << (i % 7 == 0 ? int(Edit::Paste) : i % 5 == 0 ? int(Edit::Undo) : int(Edit::Type));
    for (const bool bound : {false, true}) {
        const char* over = bound ? "over its file" : "without a file";
        QTest::addRow("typing, %s", over) << bound << typing << 1;
        QTest::addRow("undo and redo, %s", over) << bound << undoing << 2;
        QTest::addRow("a whole text, %s", over) << bound << whole << 3;
        QTest::addRow("a journal past the text, %s", over) << bound << many << 4;
    }
}

void TstRecoveryRecord::replaysToTheText() {
    QFETCH(bool, bound);
    QFETCH(QList<int>, edits);
    QFETCH(int, seed);
    const std::string file = dir_->filePath("dopis.txt").toStdString();
    TextModel model;
    if (bound) {
        writeBytes(QString::fromStdString(file), "Vážený pane,\r\nkrátký dopis\r\n");
        model.load(std::string_view(readBytes(QString::fromStdString(file))));
    }
    const std::string name = bound ? file : std::string();
    UnsavedTextRecord record(model);
    record.enable();
    // The listener passes each change on as it happens. It refers to the local record, so it is
    // removed before the record goes out of scope.
    const auto listening =
        model.addChangeListener([&](const TextChange& change) { record.changed(change, name); });
    // Declares the present text to be the unmodified state, the base from which the following
    // edits are journalled. No record may exist until the first of them.
    record.settle(false, name, false);
    QVERIFY(!record.exists());
    std::mt19937 random(seed);
    for (const int edit : edits) {
        apply(model, Edit(edit), random);
        QVERIFY(record.exists());
        // Read back from the disk after every edit rather than once at the end, so an edit that is
        // held back or journalled wrongly shows at the step that caused it.
        const RecoveredText found = readRecord(record.recordName());
        QCOMPARE(int(found.outcome), int(RecoveredText::Outcome::Text));
        QCOMPARE(found.text, model.text());
    }
    // Private: the folder for the user alone, the record not readable by others.
    const QFileInfo info(QString::fromStdString(record.recordName()));
    // In Qt's permission flags 0x0070 are the group's bits and 0x0007 those of all others. A file
    // its owner may read and write has 0x6600, which leaves 0 under this mask.
    QCOMPARE(int(info.permissions() & 0x0077), 0);
    QVERIFY(info.absoluteFilePath().startsWith(runtime_ + "/velorn-recovery-"));
    model.removeChangeListener(listening);
}

void TstRecoveryRecord::cutEditIsLeftOut_data() {
    QTest::addColumn<int>("cut");
    // In the layout of the records written out further below, an entry ends with its text and a
    // line feed. For the 98 bytes inserted last, cutting 1 removes the line feed, 2 and 5 reach
    // into the text, 100 takes the line end of the entry's header and 101 its last digit.
    for (const int cut : {1, 2, 5, 100, 101})
        QTest::addRow("%d bytes short", cut) << cut;
}

void TstRecoveryRecord::cutEditIsLeftOut() {
    // A kill during the write of the last edit: the text before it, never a part of it.
    QFETCH(int, cut);
    TextModel model;
    UnsavedTextRecord record(model);
    record.enable();
    model.addChangeListener([&](const TextChange& change) { record.changed(change, {}); });
    record.settle(false, {}, false);
    // This first edit is complete on the disk before the second begins, so it has to survive a cut
    // made in the second.
    model.insert(0, "první řádek\r\n");
    const std::string before = model.text();
    model.insert(model.size(), std::string(98, 'x'));
    const QString name = QString::fromStdString(record.recordName());
    QFile file(name);
    // Shortened through a second handle while the record is still open, which imitates a process
    // that died in the middle of a write.
    QVERIFY(file.resize(file.size() - cut));
    const RecoveredText found = readRecord(record.recordName());
    QCOMPARE(int(found.outcome), int(RecoveredText::Outcome::Text));
    QCOMPARE(found.text, before);
}

void TstRecoveryRecord::changedFileIsTold() {
    const QString file = dir_->filePath("dopis.txt");
    writeBytes(file, "původní\r\n");
    TextModel model;
    // The model is loaded with the very bytes of the file, so that the record can refer to the
    // file as its base.
    model.load(std::string_view("původní\r\n"));
    UnsavedTextRecord record(model);
    record.enable();
    model.addChangeListener(
        [&](const TextChange& change) { record.changed(change, file.toStdString()); });
    record.settle(false, file.toStdString(), false);
    model.insert(0, "nové ");
    // Read successfully first, to show that the later refusal comes from the changed file and not
    // from a faulty record.
    QCOMPARE(readRecord(record.recordName()).text, model.text());
    writeBytes(file, "jiný obsah\r\n");
    QCOMPARE(int(readRecord(record.recordName()).outcome),
             int(RecoveredText::Outcome::FileChanged));
}

void TstRecoveryRecord::damagedRecordIsTold_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a record") << QByteArray("Vážený pane,\r\n");
    // 100 bytes are promised and far fewer follow. Here the base itself is incomplete, so unlike a
    // cut last edit there is no earlier text to fall back on.
    QTest::newRow("the text cut short")
        << QByteArray("velorn-recovery 1\nfile 0\n\nbase text 100\nkrátký\n");
    // The edit starts at place 10 of a text of 3 bytes.
    QTest::newRow("an edit out of the text")
        << QByteArray("velorn-recovery 1\nfile 0\n\nbase text 3\nabc\ne 10 0 1\nx\n");
    // One byte is promised, but y follows the x where the line feed should be. Another entry comes
    // after it, so this cannot be taken for a write that a kill cut short.
    QTest::newRow("an edit without its end")
        << QByteArray("velorn-recovery 1\nfile 0\n\nbase text 3\nabc\ne 1 0 1\nxy\ne 0 0 0\n\n");
}

void TstRecoveryRecord::damagedRecordIsTold() {
    QFETCH(QByteArray, bytes);
    const QString name = dir_->filePath("record");
    writeBytes(name, bytes.toStdString());
    QCOMPARE(int(readRecord(name.toStdString()).outcome), int(RecoveredText::Outcome::Damaged));
}

void TstRecoveryRecord::savedOrNewRemovesIt() {
    // The record lives while the document is modified, and a clean end leaves nothing.
    TextModel model;
    {
        // The inner scope ends the record's life while it still exists on the disk, so the last
        // check covers its removal by the destructor.
        UnsavedTextRecord record(model);
        record.enable();
        model.addChangeListener([&](const TextChange& change) { record.changed(change, {}); });
        record.settle(false, {}, false);
        model.insert(0, "abc");
        QVERIFY(record.exists());
        record.settle(false, {}, false); // saved
        QVERIFY(!record.exists());
        // The listing includes folders, so the record's own folder must be gone as well.
        QCOMPARE(QDir(runtime_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        model.insert(0, "x");
        QVERIFY(record.exists());
        record.settle(true, {}, true); // a command changed the text: whole again
        QCOMPARE(readRecord(record.recordName()).text, model.text());
    }
    QCOMPARE(QDir(runtime_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TstRecoveryRecord::durableOrder() {
    TextModel model;
    model.load(std::string_view("neuložený text\r\n" + std::string(70000, 't')));
    seam::startLog();
    // The bound name is a path this test does not create, so the kept record must hold the whole
    // text and not lean on that file.
    QCOMPARE(int(keepDurably(model, "/doma/dopis.txt").fault), int(sysfile::Fault::None));
    // Taken before the records are searched for, so the steps of that search do not mix with those
    // of the save.
    const auto log = seam::log();
    const std::string folder = state_.toStdString() + "/velorn-editor";
    const QStringList steps = testing_support::durableSteps(log, [&](const std::string& name) {
        return name.find("partial-recovery-") != std::string::npos ? QString("partial")
               : name.find("/recovery-") != std::string::npos      ? QString("record")
               : name == folder                                    ? QString("folder")
                                                                   : QString("other");
    });
    // The contents are synced before the rename, so the final name cannot come to stand for an
    // incomplete file after a crash. The folder is synced last because the rename itself is
    // durable only then.
    QCOMPARE(steps,
             (QStringList{"write partial", "sync partial", "rename to record", "sync folder"}));
    const auto left = findLeftRecords();
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left.front().boundFile(), std::string("/doma/dopis.txt"));
    QCOMPARE(left.front().read().text, model.text());
    QCOMPARE(QFileInfo(QString::fromStdString(folder)).permissions() & 0x0077, 0);
}

void TstRecoveryRecord::othersAndHeldAreLeftAlone() {
    TextModel model;
    UnsavedTextRecord held(model);
    held.enable();
    model.addChangeListener([&](const TextChange& change) { held.changed(change, {}); });
    held.settle(false, {}, false);
    // The edit creates the record, and `held` stays alive to the end of the test, standing for a
    // running instance.
    model.insert(0, "drží ho běžící program");
    QVERIFY(held.exists());
    // Another user's record, made by that user in a folder open to all.
    // Beside the test's folder, which the other user cannot enter.
    const QTemporaryDir sharedDir(QStringLiteral("/tmp/velorn-others-XXXXXX"));
    QVERIFY(sharedDir.isValid());
    const QString shared = sharedDir.path();
    // Open to all, so that user 65534 can make a folder in it.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString others = shared + "/velorn-recovery-Cizi01";
    const int made = QProcess::execute(
        "setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                    "umask 077 && mkdir \"$0\" && printf 'velorn-recovery 1\\nfile 0\\n\\nbase "
                    "text 4\\ncizí\\n' > \"$0/record\"",
                    others});
    if (made != 0)
        QSKIP("setpriv cannot run a command as another user here");
    // Changed only now, so that the search meets the other user's record in the temporary folder
    // while the held one still lies in the runtime folder.
    qputenv("TMPDIR", QFile::encodeName(shared));

    // Neither record may be offered, and the checks after it make sure that the search did not
    // remove them either.
    QVERIFY(findLeftRecords().empty());
    QVERIFY(held.exists());
    QVERIFY(QFileInfo::exists(others + "/record"));
    QVERIFY(QFileInfo::exists(QString::fromStdString(held.recordName())));
}

// These tests use the model and the record without any widget, so a core application is enough and
// no display is needed.
QTEST_GUILESS_MAIN(TstRecoveryRecord)
#include "tst_recovery_record.moc"
