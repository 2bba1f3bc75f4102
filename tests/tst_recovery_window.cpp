// Nothing typed is lost when the program is ended from outside: real signals to a child
// that runs the real window, a kill while a script types and pastes, and the question at
// the next start with each of its answers.

#include "platform/termination_signals.h"
#include "session/recovery_record.h"
#include "tests/main_window_fixture.h"

#include <QDateTime>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <random>
#include <sys/stat.h>

using namespace main_window_testing;

namespace {

// The test program is its own child: main runs the child's part when this variable is set, and its
// value picks the state the child is brought to.
constexpr const char* ChildMode = "VELORN_RECOVERY_CHILD";
constexpr const char* ChildText = "VELORN_CHILD_TEXT";
// What the path means depends on the mode: the file to open for "load", the source for "filejob",
// and for "script" the log the child writes and the parent reads after the kill.
constexpr const char* ChildFile = "VELORN_CHILD_FILE";
constexpr const char* ChildSeed = "VELORN_CHILD_SEED";
constexpr const char* Typed = "Ahoj svete";

// 64-bit FNV-1a: xor first, then multiply. The cast matters because plain char may be signed, and
// a byte above 0x7F would then be widened with its sign and change the upper bits. Child and
// parent must hash alike, as the log holds hashes in place of texts of many kilobytes.
std::uint64_t textHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// The system clock, because the child's times in the log are compared with the parent's time of
// the kill, so both need the same starting point.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// std::endl is needed for its flush: stdout is a pipe to the parent here, and a buffered word
// would leave it waiting for a line.
void tell(const char* word) {
    std::cout << word << std::endl;
}

// A load's turn that takes its time, and says once that the load runs.
class SlowTurn : public EventLoopTurn {
public:
    void turn() override {
        if (!told_)
            tell("busy");
        // Set before the events are processed, so a turn entered again from there does not say the
        // word a second time.
        told_ = true;
        // The sleep stretches the load so that the parent's signal arrives while it still runs;
        // processEvents then lets that signal be handled in the middle of the load.
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }

private:
    bool told_ = false;
};

// The child: the real window with the program's own handling of the signals, brought to
// the state `mode` names, then left to the event loop until a signal ends it.
int runChild(EditorApplication& application) {
    const QString mode = qEnvironmentVariable(ChildMode);
    DeclaredDialogs declared;
    declared.answerer.expect(ModalAnswerer::closeWindow()); // the splash
    MainWindow form(nullptr, declared.dialogs);
    // The underscore keeps the name clear of Qt's `signals` macro. The object stands before any
    // word is told to the parent, so no signal is sent ahead of it.
    const TerminationSignals signals_;
    QObject::connect(&signals_, &TerminationSignals::received, &form, &MainWindow::endFromOutside);
    QObject::connect(&application, &EditorApplication::quitRequested, &form,
                     &MainWindow::endFromOutside);
    // Writes the text as it stands when the loop ends, while the window still exists. The parent
    // compares this file with what the next start recovers. A child ended by SIGKILL does not get
    // here.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] {
        writeBytes(qEnvironmentVariable(ChildText), form.session().text().model().text());
    });
    form.show();
    if (!QTest::qWaitFor([&] { return form.startFinished(); }, 20000))
        return 3;
    MemoEdit* memo = form.findChild<MemoEdit*>("Memo1");
    memo->setFocus();
    // "unmodified" must have nothing to keep, and "script" starts from an empty text. In the other
    // modes the typed text makes the document modified, which is why "load" has to answer a
    // question first.
    if (mode != QLatin1String("unmodified") && mode != QLatin1String("script"))
        QTest::keyClicks(memo, QString::fromLatin1(Typed));

    // Shared by the modes that need a timer: "job" and "filejob" watch with it for the start of
    // the work, "script" paces its edits. It is declared out here because it must live through
    // exec().
    QTimer probe;
    std::mt19937 random(qEnvironmentVariableIntValue(ChildSeed));
    std::FILE* log = nullptr;
    if (mode == QLatin1String("load")) {
        form.setLoadTurn(std::make_shared<SlowTurn>());
        // Both answers are set up before the command runs, in the order they are asked for: first
        // the typed text is given up, then the file is chosen.
        declared.answerer.expect(ModalAnswerer::press("&No")); // "Uložit změny?"
        declared.dialogs.expectOpen(qEnvironmentVariable(ChildFile).toStdString());
        // Left to the first turn of the loop, so that the load runs inside exec() and not ahead of
        // it.
        QTimer::singleShot(0, [&] { form.findChild<QAction*>("Otevt1")->trigger(); });
    } else if (mode == QLatin1String("job")) {
        std::string lines;
        // 40000 lines of 27 bytes make 1,080,000 bytes, which is above the 1,000,000 the parent
        // checks for when the job was called off.
        for (int i = 0; i < 40000; ++i)
            lines += "radek textu k zasifrovani\r\n";
        form.session().text().replaceText(lines);
        form.setEventLoopTurnGap(std::chrono::milliseconds(0));
        // With a zero interval the timer fires whenever the loop turns, so the probe sees the job
        // from within the turns made while it runs.
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (form.cipherJobRunning()) {
                // Stopped first, so the word is told once. Telling it from here, with the job seen
                // running, is what lets the parent's signal land inside the job.
                probe.stop();
                tell("busy");
            }
        });
        probe.start();
        QTimer::singleShot(0, [&] { form.findChild<QAction*>("Zaifrovat1")->trigger(); });
    } else if (mode == QLatin1String("filejob")) {
        // A file job started from its window, at a turn of the loop after every line.
        const QString source = qEnvironmentVariable(ChildFile);
        // `source` is captured by copy: it belongs to this block, which has ended by the time
        // exec() opens the window and the answer is called.
        declared.answerer.expect([source](QWidget* modal) {
            auto* window = qobject_cast<FileCipherWindow*>(modal);
            if (!window)
                return;
            window->setEventLoopTurnGap(std::chrono::milliseconds(0));
            window->findChild<QLineEdit*>("Edit1")->setText(source);
            window->findChild<QLineEdit*>("Edit2")->setText(source + ".sifra");
            // The click is posted so that this answer returns before the job starts; a direct
            // click would run the job inside the answer.
            QTimer::singleShot(0, window->findChild<QPushButton*>("Button3"), &QPushButton::click);
        });
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Looked up again at each tick, because the window exists only after the command below
            // has opened it; until then the result is null.
            const auto* window = form.findChild<FileCipherWindow*>();
            if (window && window->jobRunning()) {
                probe.stop();
                tell("busy");
            }
        });
        probe.start();
        QTimer::singleShot(
            0, [&] { form.findChild<QAction*>("Spusitifrovnvelkchsoubor1")->trigger(); });
    } else if (mode == QLatin1String("script")) {
        // Types and pastes at the end of the text, at random; the text each edit will
        // make is logged before the edit, so that every text a record may hold is known.
        log = std::fopen(qEnvironmentVariable(ChildFile).toLocal8Bit().constData(), "w");
        // One random edit. The random generator, the log and the timer are captured by reference
        // and outlive the block; the lambda itself is local, but connect keeps its own copy.
        const auto edit = [&, memo] {
            const std::string before = memo->text();
            // Of the ten values, 0 to 6 type a letter, 7 breaks the line, and 8 and 9 paste.
            const int what = static_cast<int>(random() % 10);
            std::string inserted;
            if (what < 7) {
                inserted = std::string(1, static_cast<char>('a' + random() % 26));
            } else if (what < 8) {
                inserted = "\r\n";
            } else {
                // A paste is 1 to 20000 equal letters: 's' for 8 and 't' for 9, counted from 'k'.
                // The long ones make a kill in the middle of writing a record more likely.
                inserted = std::string(1 + random() % 20000, static_cast<char>('k' + what));
                QApplication::clipboard()->setText(QString::fromStdString(inserted));
            }
            std::fprintf(log, "%lld %llu\n", static_cast<long long>(nowNs()),
                         static_cast<unsigned long long>(textHash(before + inserted)));
            // Without the flush the line would sit in the process's buffer and be lost with
            // SIGKILL, and the record could then hold a text the log does not name.
            std::fflush(log);
            if (what < 7)
                QTest::keyClicks(memo, QString::fromStdString(inserted));
            else if (what < 8)
                QTest::keyClick(memo, Qt::Key_Return);
            else
                QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            // The hash was logged on the promise that the edit yields exactly this text. If it
            // does not, the log is no longer a true list to check the record against, so the child
            // stops.
            if (memo->text() != before + inserted) {
                tell("mismatch");
                std::abort();
            }
            // The next edit comes 5 to 29 ms later, so the kill falls at varying points between
            // and within edits.
            probe.setInterval(static_cast<int>(5 + random() % 25));
        };
        // The first edit is made before "ready" is told, so even the earliest kill finds a logged
        // text and a modified document.
        edit();
        QObject::connect(&probe, &QTimer::timeout, edit);
        probe.start(10);
    }
    if (mode == QLatin1String("die")) {
        // The session manager's "die", as Qt's X11 session management delivers it.
        QTimer::singleShot(50, [] {
            // On the stack because sendEvent delivers at once and does not take ownership, unlike
            // postEvent.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        });
    }
    if (mode == QLatin1String("closed")) {
        // Closed by the user, the text discarded: the last window's Quit leaves nothing.
        declared.answerer.expect(ModalAnswerer::press("&No"));
        // By the time the timer fires exec() is running, so closing the last window can end the
        // loop.
        QTimer::singleShot(50, [&] { form.close(); });
    }
    // The three modes left out tell "busy" themselves once their work runs. The parent reads just
    // the first word, so "ready" here would bring its signal too early.
    if (mode != QLatin1String("load") && mode != QLatin1String("job") &&
        mode != QLatin1String("filejob"))
        tell("ready");
    const int status = QApplication::exec();
    // Null in every mode but "script", and fclose must not be given null.
    if (log)
        std::fclose(log);
    return status;
}

} // namespace

// Qt Test calls init and cleanup around each test and each data row, so every row has folders of
// its own and no record passes from one to the next.
class TstRecoveryWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandsRemoveTheRecord();
    void recordFailureIsToldOnce();
    void questionAtStart_data();
    void questionAtStart();
    void damagedIsReportedOnce();
    void changedFileIsToldOnce();
    void signalKeepsTheText_data();
    void signalKeepsTheText();
    void killWhileTyping_data();
    void killWhileTyping();

private:
    // Starts the window as Fixture::start does, with `answer` for the question after the
    // splash.
    static bool startAnswering(Fixture& f, const ModalAnswerer::Answer& answer);
    static QString questionOf(std::int64_t savedAt, const QString& file);
    QString stateRecords() const;

    // Held by pointer so that each init can make a new folder and cleanup can delete the old one
    // along with its contents.
    std::unique_ptr<QTemporaryDir> dir_;
    QString state_;
};

void TstRecoveryWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    const QString runtime = dir_->filePath("runtime");
    state_ = dir_->filePath("state");
    QVERIFY(QDir().mkpath(runtime));
    // The XDG rules ask for a runtime folder that only its owner can enter, while mkpath leaves
    // the mode to the umask.
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The state folder is named but not made, so a test that puts a file there itself must first
    // create the path. Children inherit both variables.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_));
}

void TstRecoveryWindow::cleanup() {
    dir_.reset();
}

// The answers are queued in the order the windows appear, the splash first. An empty `answer`
// declares that nothing but the splash is expected, which is how the tests show that a record is
// not reported again.
bool TstRecoveryWindow::startAnswering(Fixture& f, const ModalAnswerer::Answer& answer) {
    f.answerer.expect(ModalAnswerer::closeWindow());
    if (answer)
        f.answerer.expect(answer);
    f.form.show();
    if (!QTest::qWaitForWindowExposed(&f.form))
        return false;
    return QTest::qWaitFor([&] { return f.form.startFinished(); }, 10000);
}

QString TstRecoveryWindow::questionOf(std::int64_t savedAt, const QString& file) {
    // savedAt is in nanoseconds and Qt wants milliseconds, so 5'999'999 becomes 5. The message
    // shows minutes, so the dropped part does not matter.
    const QString date = QDateTime::fromMSecsSinceEpoch(savedAt / 1'000'000)
                             .toString(QStringLiteral("d. M. yyyy HH:mm"));
    return QStringLiteral("QMessageBox|Confirm|Neuložený text ze dne ") + date +
           (file.isEmpty() ? QString() : " (" + file + ")") +
           QStringLiteral(" zůstal po nečekaném ukončení. Obnovit ho?");
}

// The names of the records in the state folder, one a line.
QString TstRecoveryWindow::stateRecords() const {
    // A folder that does not exist gives an empty list, so an empty result also covers a state
    // folder that was not made.
    return QDir(state_ + "/velorn-editor").entryList(QDir::Files).join('\n');
}

void TstRecoveryWindow::commandsRemoveTheRecord() {
    // The record lives while the document is modified: Uložit, Nový and Otevřít end it.
    Fixture f;
    QVERIFY(f.start());
    const UnsavedTextRecord& record = f.form.session().recoveryRecord();
    QVERIFY(!record.exists());
    f.holdOpened("dopis.txt", "text\r\n");
    QVERIFY(!record.exists());
    f.type("abc");
    QVERIFY(record.exists());
    // Copied out while the record exists, because the file is looked for under this name after
    // saving has ended the record.
    const QString name = QString::fromStdString(record.recordName());
    QVERIFY(name.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/velorn-recovery-"));
    // Reads the record back from disk, so this checks what another process would find and not what
    // the session has in memory.
    QCOMPARE(readRecord(record.recordName()).text, f.memo()->text());
    f.action("Uloit1")->trigger();
    QVERIFY(!record.exists());
    QVERIFY(!QFileInfo::exists(name));
    f.type("d");
    QVERIFY(record.exists());
    QCOMPARE(readRecord(record.recordName()).text, f.memo()->text());
    // Declared before the trigger, since the question opens inside it and trigger() returns only
    // once it is answered.
    f.answerer.expect(ModalAnswerer::press("&No")); // "Uložit změny?"
    f.action("Nov1")->trigger();
    QVERIFY(!record.exists());
    f.type("e");
    QVERIFY(record.exists());
    // Only the new text: nothing of the document discarded by Nový may come back through the new
    // record.
    QCOMPARE(readRecord(record.recordName()).text, std::string("e"));
    f.answerer.expect(ModalAnswerer::press("&No"));
    f.holdOpened("druhy.txt", "jiny\r\n");
    QVERIFY(!record.exists());
    QVERIFY(f.answerer.allAnswered());
    // Nothing of it in the runtime folder now.
    QCOMPARE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TstRecoveryWindow::recordFailureIsToldOnce() {
    // No folder can be made for the record: the user hears it once, after the key.
    Fixture f;
    QVERIFY(f.start());
    // Set after the start, so the failure meets the record's folder and not the window's own
    // start.
    sysfile::seam::failFrom(sysfile::Operation::MakeFolder, 1, sysfile::Fault::NoSpace);
    // The fault lives outside the fixture and would reach later tests. The guard clears it even
    // when a failed check returns early.
    const auto reset = qScopeGuard([] { sysfile::seam::reset(); });
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.type("a");
    // The message comes through the event loop after the key, so the test has to wait for it.
    QVERIFY(QTest::qWaitFor([&] { return f.answerer.pending() == 0; }, 5000));
    f.type("bc");
    // Gives a wrongly repeated message time to appear before the answers are checked.
    QTest::qWait(50);
    QVERIFY(f.answerer.allAnswered());
    // mid(1) passes over the splash, which is the first window seen at each start.
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             QStringList{"QMessageBox|Error|Neuložený text se nedaří zaznamenávat pro případ "
                         "nečekaného ukončení: Disk full"});
    QVERIFY(!f.form.session().recoveryRecord().exists());
    QCOMPARE(f.memo()->text(), std::string("abc"));
}

void TstRecoveryWindow::questionAtStart_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("bound");
    // Three answers, each with and without a file, make six rows.
    for (const char* answer : {"&Yes", "&No", "Esc"}) {
        QTest::addRow("%s, bound to its file", answer) << answer << true;
        QTest::addRow("%s, no file", answer) << answer << false;
    }
}

void TstRecoveryWindow::questionAtStart() {
    QFETCH(QString, answer);
    QFETCH(bool, bound);
    const QString file = dir_->filePath("dopis.txt");
    // Differs from the kept text, so the check at the end can tell whether the recovery wrote to
    // the file.
    writeBytes(file, "na disku\r\n");
    TextModel kept;
    // The literal is split after \xE1 because a hex escape takes every hex digit that follows, and
    // the d and e of "dek" would be read as part of it.
    kept.load(std::string_view("obnoven\xFD text\r\n\xF8\xE1"
                               "dek dva"));
    QCOMPARE(int(keepDurably(kept, bound ? file.toStdString() : std::string()).fault), 0);
    std::int64_t savedAt = 0;
    {
        // Only the time is needed for the expected question; the found records are released before
        // the window starts and looks for them itself.
        const auto left = findLeftRecords();
        QCOMPARE(left.size(), size_t(1));
        savedAt = left.front().savedAt();
    }

    Fixture f;
    QVERIFY(startAnswering(f, answerBy(answer)));
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             QStringList{questionOf(savedAt, bound ? QStringLiteral("dopis.txt") : QString())});
    const bool yes = answer == QLatin1String("&Yes");
    QCOMPARE(f.memo()->text(), yes ? kept.text() : std::string());
    QCOMPARE(f.form.session().isModified(), yes);
    // The recovered text is tied to its file again only if the record named one and the user said
    // yes; otherwise the session has no file, as after a plain start.
    QCOMPARE(f.form.session().boundFile(), yes && bound ? file.toStdString() : std::string());
    QCOMPARE(f.form.session().hasFileName(), yes && bound);
    // Nothing written to the file until the user saves.
    QCOMPARE(readBytes(file), std::string("na disku\r\n"));
    // Yes: this run's own record holds it now; No: it went; Esc: it stays.
    QCOMPARE(stateRecords().isEmpty(), answer != QLatin1String("Esc"));
    QCOMPARE(f.form.session().recoveryRecord().exists(), yes);
    if (yes) {
        // The recovered text counts as modified, so closing asks about it. After No, neither the
        // old record nor this run's own may remain.
        f.answerer.expect(ModalAnswerer::press("&No")); // "Uložit změny?"
        f.form.close();
        QVERIFY(f.answerer.allAnswered());
        QVERIFY(findLeftRecords().empty());
    }
}

void TstRecoveryWindow::damagedIsReportedOnce() {
    const QString folder = state_ + "/velorn-editor";
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    // The line before the text gives 90, yet only the three bytes "kus" follow, and the record
    // must be taken as damaged.
    writeBytes(folder + "/recovery-Pokaz1", "velorn-recovery 1\nfile 0\n\nbase text 90\nkus");
    // The new name no longer begins with "recovery-", and the second start below must pass over
    // it.
    const QString aside = folder + "/aside-recovery-Pokaz1";
    {
        Fixture f;
        QVERIFY(startAnswering(f, ModalAnswerer::press("OK")));
        QVERIFY(f.answerer.allAnswered());
        const QStringList seen = summaries(f.answerer.seen).mid(1);
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.front().startsWith("QMessageBox|Error|Záznam neuloženého textu ze dne "),
                 qPrintable(seen.front()));
        QVERIFY2(seen.front().endsWith(" je poškozený a nelze ho obnovit. Zůstal v " + aside),
                 qPrintable(seen.front()));
        QVERIFY(f.memo()->text().empty());
    }
    // Kept aside, never applied, and not told of again.
    QCOMPARE(readBytes(aside), std::string("velorn-recovery 1\nfile 0\n\nbase text 90\nkus"));
    Fixture again;
    QVERIFY(startAnswering(again, {}));
    QCOMPARE(again.answerer.seen.size(), size_t(1));
    QVERIFY(again.answerer.allAnswered());
}

void TstRecoveryWindow::changedFileIsToldOnce() {
    // A crash left a journal over the file, which changed since.
    const QString file = dir_->filePath("dopis.txt");
    writeBytes(file, "p\xF9vodn\xED\r\n");
    {
        // The model loads the same bytes the file has, so the record can rest on the file and hold
        // just the edit made to it.
        TextModel model;
        model.load(std::string_view("p\xF9vodn\xED\r\n"));
        UnsavedTextRecord record(model);
        record.enable();
        // Added after the load, so the record hears of the insert alone. The record is declared
        // after the model and so goes first; the model is not changed in between.
        model.addChangeListener(
            [&](const TextChange& change) { record.changed(change, file.toStdString()); });
        record.settle(false, file.toStdString(), false);
        model.insert(0, "nov\xE9 ");
        // Must come before the block ends, as the record's object goes there and the file has to
        // stay for the next start, as after a crash.
        record.keepForNextStart();
    }
    // The insert was recorded against the former contents; applied to these it would make a text
    // the user never had.
    writeBytes(file, "jin\xFD obsah\r\n");
    {
        Fixture f;
        QVERIFY(startAnswering(f, ModalAnswerer::press("OK")));
        QVERIFY(f.answerer.allAnswered());
        const QStringList seen = summaries(f.answerer.seen).mid(1);
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.front().contains("Neuložené úpravy souboru " + file + " ze dne "),
                 qPrintable(seen.front()));
        QVERIFY2(seen.front().contains("se od té doby změnil, takže je nelze obnovit"),
                 qPrintable(seen.front()));
        QVERIFY(f.memo()->text().empty());
    }
    // Neither the failed recovery nor the message may touch the file as it is now.
    QCOMPARE(readBytes(file), std::string("jin\xFD obsah\r\n"));
    Fixture again;
    QVERIFY(startAnswering(again, {}));
    QCOMPARE(again.answerer.seen.size(), size_t(1));
}

void TstRecoveryWindow::signalKeepsTheText_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("kept");
    // Each signal runs with typed text, which must be kept, and with an untouched document, which
    // must leave no record.
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"},
                                       std::pair{SIGINT, "SIGINT"}}) {
        QTest::addRow("%s, typed", name) << signal << "typed" << true;
        QTest::addRow("%s, unmodified", name) << signal << "unmodified" << false;
    }
    QTest::newRow("SIGTERM during a load") << SIGTERM << "load" << true;
    // No signal: the session manager's die, and a close by the user with No.
    QTest::newRow("a session manager's die") << 0 << "die" << true;
    QTest::newRow("closed, the text discarded") << 0 << "closed" << false;
    QTest::newRow("SIGHUP during the editor job") << SIGHUP << "job" << true;
    QTest::newRow("SIGTERM during a file job") << SIGTERM << "filejob" << true;
}

void TstRecoveryWindow::signalKeepsTheText() {
    QFETCH(int, signal);
    QFETCH(QString, mode);
    QFETCH(bool, kept);
    const QString textOut = dir_->filePath("text-at-end");
    const QString big = dir_->filePath("velky.txt");
    std::string lines;
    if (mode == QLatin1String("load") || mode == QLatin1String("filejob")) {
        // 200000 lines of 45 bytes make 9,000,000 bytes, enough for the signal to arrive before
        // the load or the file job is done.
        for (int i = 0; i < 200000; ++i)
            lines += "a line of a file that takes a while to load\r\n";
        writeBytes(big, lines);
    }
    QProcess child;
    // Taken after init has set the XDG variables, so the child writes its records into this test's
    // folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildMode, mode);
    environment.insert(ChildText, textOut);
    environment.insert(ChildFile, big);
    child.setProcessEnvironment(environment);
    // Errors of the child go to the test's own output, while stdout stays apart for the words the
    // parent waits for.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Reads from the pipe in short waits, so the parent's own loop keeps turning until a
            // whole line is there.
            child.waitForReadyRead(50);
            return child.canReadLine();
        },
        60000));
    const bool busy = mode == "load" || mode == "job" || mode == "filejob";
    QCOMPARE(child.readLine().trimmed(), QByteArray(busy ? "busy" : "ready"));
    if (signal != 0)
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signal), 0);
    QVERIFY(child.waitForFinished(60000));
    // A normal exit with 0 shows that the program handled the signal and left its loop; the
    // default action would have ended it as a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const std::string atEnd = readBytes(textOut);
    if (mode != QLatin1String("job") && mode != QLatin1String("unmodified"))
        QCOMPARE(atEnd, std::string(Typed)); // a load called off keeps the text of before
    if (mode == QLatin1String("job"))        // called off: the text stays as it was
        QVERIFY(atEnd.starts_with("radek textu k zasifrovani\r\n") && atEnd.size() > 1000000);
    if (mode == QLatin1String("filejob")) {
        // Called off: the source kept whole, the target short of it.
        QCOMPARE(readBytes(big), lines);
        // QFileInfo gives 0 for a missing file, so this holds whether the partial target was left
        // or removed.
        QVERIFY(QFileInfo(big + ".sifra").size() < static_cast<qint64>(lines.size()));
    }

    std::int64_t savedAt = 0;
    {
        const auto left = findLeftRecords();
        // In the "closed" row the text was still there at the end, yet no record may remain,
        // because the user discarded it.
        QCOMPARE(left.size(), size_t(kept ? 1 : 0));
        if (!kept)
            return;
        // Made durable in the state folder, since the runtime folder goes with the session.
        QVERIFY(QString::fromStdString(left.front().recordName())
                    .startsWith(state_ + "/velorn-editor/recovery-"));
        savedAt = left.front().savedAt();
    }
    // The next start offers exactly the text.
    Fixture f;
    QVERIFY(startAnswering(f, ModalAnswerer::press("&Yes")));
    // No file name in the question: the typed text was not bound to one, and the load that was
    // called off must not have bound it.
    QCOMPARE(summaries(f.answerer.seen).mid(1), QStringList{questionOf(savedAt, {})});
    QCOMPARE(f.memo()->text(), atEnd);
    QVERIFY(f.form.session().isModified());
}

void TstRecoveryWindow::killWhileTyping_data() {
    QTest::addColumn<int>("seed");
    // A fixed seed repeats the same sequence of edits and the same delay before the kill; only the
    // timing between the processes varies.
    for (const int seed : {11, 23, 37, 41})
        QTest::addRow("seed %d", seed) << seed;
}

void TstRecoveryWindow::killWhileTyping() {
    QFETCH(int, seed);
    const QString logName = dir_->filePath("edits");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildMode, "script");
    environment.insert(ChildText, dir_->filePath("unused"));
    environment.insert(ChildFile, logName);
    environment.insert(ChildSeed, QString::number(seed));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(QTest::qWaitFor(
        [&] {
            child.waitForReadyRead(50);
            return child.canReadLine();
        },
        60000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    std::mt19937 random(static_cast<unsigned>(seed));
    // Between 200 and 1699 ms of typing before the kill.
    QThread::msleep(200 + random() % 1500);
    // Taken before the kill, so the limit checked below is measured from a moment no later than
    // the real end.
    const std::int64_t killedAt = nowNs();
    // SIGKILL cannot be caught, so no code runs at the end and the record must already be on disk,
    // whole.
    QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The texts the script made, each with the moment it was made.
    std::vector<std::pair<std::int64_t, std::uint64_t>> made;
    for (const QByteArray& line : QByteArray::fromStdString(readBytes(logName)).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // The piece after the last line break is empty and has one part, so it is passed over
        // here.
        if (parts.size() == 2)
            made.emplace_back(parts[0].toLongLong(), parts[1].toULongLong());
    }
    QVERIFY(!made.empty());
    std::string recovered;
    {
        const auto left = findLeftRecords();
        QCOMPARE(left.size(), size_t(1));
        const RecoveredText found = left.front().read();
        QCOMPARE(int(found.outcome), int(RecoveredText::Outcome::Text));
        recovered = found.text;
    }
    // One of the texts the script made, never a mix or a part of one, and one that stood
    // at most 2 s before the kill: the next text came later than that, or none did.
    const auto it = std::ranges::find(made, textHash(recovered),
                                      &std::pair<std::int64_t, std::uint64_t>::second);
    QVERIFY2(it != made.end(), "the record holds a text the script never made");
    // With a next text logged 1.5 s before the kill the record may still hold the former one; at
    // 2.5 s before, it is too old and the test fails. When the match is the last text there is
    // nothing newer to miss.
    if (std::next(it) != made.end())
        QVERIFY(std::next(it)->first >= killedAt - 2'000'000'000);

    // The next start offers it as any other record.
    Fixture f;
    QVERIFY(startAnswering(f, ModalAnswerer::press("&Yes")));
    QCOMPARE(f.memo()->text(), recovered);
}

int main(int argc, char* argv[]) {
    EditorApplication application(argc, argv);
    // Checked after the application exists, since both parts need it, and before any test is set
    // up, so that a child does not start children of its own.
    if (qEnvironmentVariableIsSet(ChildMode))
        return runChild(application);
    TstRecoveryWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery_window.moc"
