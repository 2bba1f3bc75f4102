// The document's state and its file commands, run on the real memo with scripted
// dialogs and messages.
#include "document/line_ends.h"
#include "tests/allocation_limit.h"
#include "tests/editor_fixture.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace velorn;
using testing_support::readBytes;
using testing_support::toQt;
using testing_support::writeBytes;
namespace seam = velorn::sysfile::seam;
using Op = velorn::sysfile::Operation;
using Fault = velorn::sysfile::Fault;

namespace {

// The editor as the main window wires it, with the dialogs and messages scripted.
struct Editor : testing_support::EditorFixture {
    // Names given to the other helpers are taken relative to this folder, which has to exist
    // before a test writes or opens anything in it.
    explicit Editor(QString folder)
        : dir(std::move(folder)) {}

    // An absolute name comes back unchanged, and nothing checks that the file exists, so missing
    // files and missing folders can be scripted the same way.
    std::string path(const QString& name) const { return QDir(dir).filePath(name).toStdString(); }
    // Answers are queued before the command that shows the dialog. stateTransitions() checks that
    // the queue is empty afterwards, so a row must queue exactly as many answers as its commands
    // use up.
    void opens(const QString& name) { openDialog.answers.push_back(path(name)); }
    void savesAs(const QString& name) { saveDialog.answers.push_back(path(name)); }
    // A cancelled dialog is a queued answer without a value. That differs from an empty queue,
    // which means that the test expects no dialog at all.
    void cancelsSaveAs() { saveDialog.answers.push_back(std::nullopt); }
    void cancelsOpen() { openDialog.answers.push_back(std::nullopt); }
    void answers(bool yes) { messages.answer(yes); }
    // The third answer, for the question that can also be called off. Yes and No go through
    // answers(), which serves the replace question too.
    void cancels() { messages.answer(velorn::Answer::Cancel); }
    // The outcome goes into the same log as the questions and errors, so one comparison covers
    // their order as well, for example the question first and "stays open" last.
    void closeQuery() { messages.log.push_back(session.mayClose() ? "closes" : "stays open"); }

    // The temporary folder has a new name for each row, so it is masked as {dir}. The rows could
    // not name it anyway: Qt Test runs a _data function before the init() of its first row. The
    // flags print as 0 or 1.
    QString state() const {
        return QStringLiteral("has=%1 modified=%2 name=%3 error=%4")
            .arg(session.hasFileName())
            .arg(session.isModified())
            .arg(QString::fromStdString(session.boundFile()).replace(dir, QStringLiteral("{dir}")))
            .arg(session.errorFlag());
    }
    // Masks the folder in each message, as state() does for the bound name, so both compare with
    // fixed texts.
    QStringList log() const {
        return toQt(messages.log).replaceInStrings(dir, QStringLiteral("{dir}"));
    }

    // The folder that path() resolves against and that state() and log() mask. It must be spelled
    // as in the names handed to the session, or the masking finds nothing to replace.
    QString dir;
};

using Script = std::function<void(Editor&)>;

// The bound file's folder is gone: nothing can be created there any more.
void bindToVanishingFile(Editor& e) {
    // The file has to exist for the open to bind it, so the folder goes only afterwards. The
    // session then stays bound to sub/a.txt.
    QDir(e.dir).mkdir(QStringLiteral("sub"));
    writeBytes(QString::fromStdString(e.path(QStringLiteral("sub/a.txt"))), "alpha\r\n");
    e.opens(QStringLiteral("sub/a.txt"));
    e.session.openWithoutAsking();
    // A failed QVERIFY leaves just this helper, not the test that called it. stateTransitions()
    // therefore asks for a failure after the setup.
    QVERIFY(QDir(e.dir + QStringLiteral("/sub")).removeRecursively());
}

// What a save to the bound file reports when it fails at its very start: all three messages, in
// this order. A failure further on gives fewer, as the rows of failedSaveKeepsTheFileOnDisk()
// show.
const QStringList threeSaveFailures = {
    expected_text::q("error: " + expected_text::Opening),
    expected_text::q("error: " + expected_text::Saving),
    expected_text::q("error: " + expected_text::Closing),
};

} // namespace

// Lets a Script travel through the test table as a column value. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Script)

class TstDocument : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stateTransitions_data();
    void stateTransitions();

    void saveWritesTheTextExactly_data();
    void saveWritesTheTextExactly();
    void openedLineEndsAreSavedAsCrLf();
    void failedSaveKeepsTheFileOnDisk_data();
    void failedSaveKeepsTheFileOnDisk();
    void saveBuildsNoCopyOfTheText();
    void saveKeepsPermissions();
    void openShowsItsProgress_data();
    void openShowsItsProgress();
    void immutableBoundFile();
    void fullDisk();

private:
    // Replaced by init() for each test and each row. Dropping the old object deletes its folder
    // with all that is in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Runs before each test function and each data row, so no row sees files left by another.
// failedSaveKeepsTheFileOnDisk() lists the folder and expects exactly the two files written here;
// a third one has to be added there too.
void TstDocument::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    writeBytes(dir_->filePath(QStringLiteral("a.txt")), "alpha\r\n");
    writeBytes(dir_->filePath(QStringLiteral("empty.txt")), "");
    seam::reset();
}

// Also runs after a failed check, which leaves the test function early. A fault still armed at
// that point would otherwise reach into later file work.
void TstDocument::cleanup() {
    seam::reset();
}

// In each row the setup brings the editor into a state and the action is what gets measured. The
// last four columns are what must hold afterwards: the session's state, the messages of the action
// alone, the memo's text and the bytes of a.txt on disk.
void TstDocument::stateTransitions_data() {
    QTest::addColumn<Script>("setup");
    QTest::addColumn<Script>("action");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("fileA");

    const Script reset = [](Editor& e) { e.session.activationReset(); };
    // Captures by value, because the joined script runs long after this function has returned.
    // References to the two parameters would dangle by then.
    const auto then = [](Script first, Script second) {
        return Script([=](Editor& e) {
            first(e);
            second(e);
        });
    };
    // Unbound and modified, with "x" as the whole text.
    const Script typed = then(reset, [](Editor& e) { e.type("x"); });
    // Opens by the path that asks nothing about unsaved text, so a setup needs no answer queued
    // for a question.
    const Script openedA = then(reset, [](Editor& e) {
        e.opens(QStringLiteral("a.txt"));
        e.session.openWithoutAsking();
    });
    // The typed character lands in front of the loaded text, which is why the rows expect "xalpha"
    // and not "alphax".
    const Script openedAndTyped = then(openedA, [](Editor& e) { e.type("x"); });
    // Serves as a step of setups and as an action. The row "Save As: dialog cancelled" shows that
    // it changes neither state nor text and logs nothing, so the setups that contain it also check
    // that a cancelled dialog has no later effect.
    const Script cancelledSaveAs = [](Editor& e) {
        e.cancelsSaveAs();
        e.session.saveAs();
    };
    // Bound to sub/a.txt in the removed folder and modified, so the next save to the bound file
    // must fail.
    const Script vanishingAndTyped =
        then(then(reset, bindToVanishingFile), [](Editor& e) { e.type("x"); });
    // Declared as a Script and not left as a lambda: the row's << operator stores the type it is
    // given, and that has to be the column's type. The lambdas written directly into rows are
    // wrapped in Script(...) for the same reason.
    const Script nothing = [](Editor&) {};
    const QByteArray alpha("alpha\r\n");
    const QByteArray xalpha("xalpha\r\n");
    // The question about unsaved text can be cancelled and is logged as "ask or cancel", while the
    // replace question takes Yes or No and is logged as "ask".
    const QString ask = expected_text::q("ask or cancel: " + expected_text::SaveQuestion);
    const auto replaceA = expected_text::q("ask: " + expected_text::replaceQuestion("{dir}/a.txt"));

    // Program start and the reset of the first activation.
    QTest::newRow("program loaded") << nothing << nothing << "has=0 modified=0 name= error=0"
                                    << QStringList() << QByteArray() << alpha;
    // The setup leaves a.txt open and bound. The reset drops the binding but leaves the text in
    // the memo, so the expected text is still alpha.
    QTest::newRow("activation reset")
        << then(then(typed, cancelledSaveAs),
                [](Editor& e) {
                    e.opens(QStringLiteral("a.txt"));
                    e.session.openWithoutAsking();
                })
        << reset << "has=0 modified=0 name= error=0" << QStringList() << alpha << alpha;

    // The change event.
    QTest::newRow("change, unbound")
        << reset << Script([](Editor& e) { e.type("ab"); }) << "has=0 modified=1 name= error=0"
        << QStringList() << QByteArray("ab") << alpha;
    QTest::newRow("change, bound")
        << openedA << Script([](Editor& e) { e.type("x"); })
        << "has=1 modified=1 name={dir}/a.txt error=0" << QStringList() << xalpha << alpha;

    // A rewrite of the whole text (replace all) marks it only when it changed something.
    const auto rewrite = [](const char* bytes) {
        // Captures the pointer by value. It points to a string literal, which outlives the table.
        return Script([bytes](Editor& e) {
            e.session.textModel().rewrite([bytes](velorn::ByteSink& sink) {
                sink.write(bytes);
                return true;
            });
        });
    };
    // The new text is given with a bare LF. It still counts as the same, because line ends become
    // CR LF on the way in: "alpha\n" turns into the "alpha\r\n" already there, and the document
    // stays unmodified.
    QTest::newRow("rewrite to the same text")
        << openedA << rewrite("alpha\n") << "has=1 modified=0 name={dir}/a.txt error=0"
        << QStringList() << alpha << alpha;
    QTest::newRow("rewrite to another text")
        << openedA << rewrite("beta") << "has=1 modified=1 name={dir}/a.txt error=0"
        << QStringList() << QByteArray("beta") << alpha;

    // Open.
    QTest::newRow("Open: No, then loaded") << then(typed, cancelledSaveAs) << Script([](Editor& e) {
        // Answers and dialog choices stand in separate queues; within each, the order of the calls
        // is the order of use.
        e.answers(false);
        e.opens(QStringLiteral("a.txt"));
        e.session.open();
    }) << "has=1 modified=0 name={dir}/a.txt error=0"
                                           << QStringList{ask} << alpha << alpha;
    QTest::newRow("Open: not modified, no question") << openedA << Script([](Editor& e) {
        e.opens(QStringLiteral("empty.txt"));
        e.session.open();
    }) << "has=1 modified=0 name={dir}/empty.txt error=0"
                                                     << QStringList() << QByteArray() << alpha;
    // After the reset the memo is already empty, so loading an empty file changes no text. The
    // session must still bind to the file.
    QTest::newRow("Open: the same text as the memo's") << reset << Script([](Editor& e) {
        e.opens(QStringLiteral("empty.txt"));
        e.session.open();
    }) << "has=1 modified=0 name={dir}/empty.txt error=0"
                                                       << QStringList() << QByteArray() << alpha;
    // Answering No does not yet throw the text away. As the dialog is then cancelled, "x" is still
    // there and still modified.
    QTest::newRow("Open: No, dialog cancelled") << typed << Script([](Editor& e) {
        e.answers(false);
        e.cancelsOpen();
        e.session.open();
    }) << "has=0 modified=1 name= error=0" << QStringList{ask}
                                                << QByteArray("x") << alpha;
    // The failed load comes out as an exception, which stateTransitions() turns into the "raised:"
    // entry. The old binding, the text and the modified mark must all survive it.
    QTest::newRow("Open: the load failed")
        << openedAndTyped << Script([](Editor& e) {
               e.opens(QStringLiteral("missing.txt"));
               e.session.openWithoutAsking();
           })
        << "has=1 modified=1 name={dir}/a.txt error=0"
        << QStringList{"raised: Cannot open file {dir}/missing.txt"} << xalpha << alpha;
    // Yes ends the command after the save: the document stays bound to a.txt with its text. No
    // open dialog is scripted, so showing one would fail the row.
    QTest::newRow("Open: Yes saves and shows no dialog") << openedAndTyped << Script([](Editor& e) {
        e.answers(true);
        e.session.open();
    }) << "has=1 modified=0 name={dir}/a.txt error=0" << QStringList{ask}
                                                         << xalpha << xalpha;
    // The saved document stays in the editor under its new name; the open dialog does not follow
    // here either.
    QTest::newRow("Open: Yes, unbound, saved as")
        << typed << Script([](Editor& e) {
               e.answers(true);
               e.savesAs(QStringLiteral("new"));
               e.session.open();
           })
        << "has=1 modified=0 name={dir}/new.txt error=0"
        << QStringList{ask, expected_text::q("note: " + expected_text::SavedTo + "{dir}/new.txt")}
        << QByteArray("x") << alpha;
    QTest::newRow("Open: Yes, Save As cancelled") << typed << Script([](Editor& e) {
        e.answers(true);
        e.cancelsSaveAs();
        e.session.open();
    }) << "has=0 modified=1 name= error=0" << QStringList{ask}
                                                  << QByteArray("x") << alpha;

    QTest::newRow("Open: Esc calls it off, no dialog") << openedAndTyped << Script([](Editor& e) {
        e.cancels();
        e.session.open();
    }) << "has=1 modified=1 name={dir}/a.txt error=0" << QStringList{ask}
                                                       << xalpha << alpha;
    // Two questions come up, so the queued answers are Yes for saving and then No for replacing.
    // The chosen "a" becomes a.txt, which exists. The refusal leaves the document unbound and the
    // file as it was.
    QTest::newRow("Open: Yes, Save As onto an existing file refused")
        << typed << Script([](Editor& e) {
               e.answers(true);
               e.savesAs(QStringLiteral("a"));
               e.answers(false);
               e.session.open();
           })
        << "has=0 modified=1 name= error=0" << QStringList{ask, replaceA} << QByteArray("x")
        << alpha;

    // New.
    QTest::newRow("New: not modified clears at once and unbinds")
        << openedA << Script([](Editor& e) { e.session.newDocument(); })
        << "has=0 modified=0 name= error=0" << QStringList() << QByteArray() << alpha;
    QTest::newRow("New: No clears and unbinds") << openedAndTyped << Script([](Editor& e) {
        e.answers(false);
        e.session.newDocument();
    }) << "has=0 modified=0 name= error=0" << QStringList{ask}
                                                << QByteArray() << alpha;
    // As with Open, Yes only saves. The text is not cleared, and a second New on the now
    // unmodified document would clear it.
    QTest::newRow("New: Yes saves and keeps the text") << openedAndTyped << Script([](Editor& e) {
        e.answers(true);
        e.session.newDocument();
    }) << "has=1 modified=0 name={dir}/a.txt error=0" << QStringList{ask}
                                                       << xalpha << xalpha;

    QTest::newRow("New: Esc keeps the text and the binding")
        << openedAndTyped << Script([](Editor& e) {
               e.cancels();
               e.session.newDocument();
           })
        << "has=1 modified=1 name={dir}/a.txt error=0" << QStringList{ask} << xalpha << alpha;

    // Save As.
    const auto saveAsRow = [&](const char* row, const char* chosen, const char* written) {
        // The inner lambda copies its two pointers, since it runs after this function has ended.
        // The outer one may capture by reference, as it is called just below and never stored.
        QTest::newRow(row) << then(typed, cancelledSaveAs) << Script([=](Editor& e) {
            e.savesAs(QString::fromUtf8(chosen));
            e.session.saveAs();
        }) << QStringLiteral("has=1 modified=0 name={dir}/%1 error=0").arg(written)
                           << QStringList{expected_text::q("note: " + expected_text::SavedTo +
                                                           "{dir}/%1")
                                              .arg(written)}
                           << QByteArray("x") << alpha;
    };
    saveAsRow("Save As: written", "b", "b.txt");
    saveAsRow("Save As: chosen name ends in .txt", "b.txt", "b.txt");
    // The ending is recognised in upper case too and stays as typed, so the result is b.TXT and
    // not b.TXT.txt.
    saveAsRow("Save As: chosen name ends in .TXT", "b.TXT", "b.TXT");
    // An ending that is merely close to .txt counts as part of the name, so the whole of it is
    // added: b.tx becomes b.tx.txt.
    saveAsRow("Save As: chosen name ends in .tx", "b.tx", "b.tx.txt");
    // The folder does not exist, so the write fails with a single message, unlike the three of a
    // save to the bound file. The document stays bound to a.txt and modified; a failed Save As
    // must not move the binding.
    QTest::newRow("Save As: the write failed")
        << then(openedAndTyped, cancelledSaveAs) << Script([](Editor& e) {
               e.savesAs(QStringLiteral("no folder/b"));
               e.session.saveAs();
           })
        << "has=1 modified=1 name={dir}/a.txt error=0"
        << QStringList{expected_text::q("error: " + expected_text::Saving)} << xalpha << alpha;
    // An existing file under the final name is replaced only after a Yes.
    QTest::newRow("Save As: the final name exists, Yes replaces it")
        << then(openedAndTyped, cancelledSaveAs) << Script([](Editor& e) {
               // The final name a.txt is also the bound file, and the question still comes.
               e.savesAs(QStringLiteral("a"));
               e.answers(true);
               e.session.saveAs();
           })
        << "has=1 modified=0 name={dir}/a.txt error=0"
        << QStringList{replaceA,
                       expected_text::q("note: " + expected_text::SavedTo + "{dir}/a.txt")}
        << xalpha << xalpha;
    QTest::newRow("Save As: the final name exists, No is a cancelled dialog")
        << openedAndTyped << Script([](Editor& e) {
               e.savesAs(QStringLiteral("a.txt"));
               e.answers(false);
               e.session.saveAs();
           })
        << "has=1 modified=1 name={dir}/a.txt error=0" << QStringList{replaceA} << xalpha << alpha;
    // The question goes by the final name, not the chosen one: "c" is on disk but the text goes to
    // c.txt.
    QTest::newRow("Save As: only the chosen name exists, no question")
        << then(typed, [](Editor& e) { writeBytes(QString::fromStdString(e.path("c")), "c"); })
        << Script([](Editor& e) {
               e.savesAs(QStringLiteral("c"));
               e.session.saveAs();
               // Adds the content of "c" to the log, so the row also proves that the neighbouring
               // file was left untouched.
               e.messages.log.push_back("c: " + readBytes(QString::fromStdString(e.path("c"))));
           })
        << "has=1 modified=0 name={dir}/c.txt error=0"
        << QStringList{expected_text::q("note: " + expected_text::SavedTo + "{dir}/c.txt"), "c: c"}
        << QByteArray("x") << alpha;
    // A check that follows links would report that l.txt does not exist, and the link would be
    // replaced without a question.
    QTest::newRow("Save As: a link that leads nowhere counts as existing")
        << then(typed,
                [](Editor& e) {
                    QVERIFY(QFile::link(QStringLiteral("nowhere"),
                                        QString::fromStdString(e.path("l.txt"))));
                })
        << Script([](Editor& e) {
               e.savesAs(QStringLiteral("l.txt"));
               e.answers(false);
               e.session.saveAs();
           })
        << "has=0 modified=1 name= error=0"
        << QStringList{expected_text::q("ask: " + expected_text::replaceQuestion("{dir}/l.txt"))}
        << QByteArray("x") << alpha;
    QTest::newRow("Save As: dialog cancelled")
        << openedAndTyped << cancelledSaveAs << "has=1 modified=1 name={dir}/a.txt error=0"
        << QStringList() << xalpha << alpha;

    // Save and the save to the bound file.
    QTest::newRow("Save: bound, written without a dialog")
        << then(openedAndTyped, cancelledSaveAs) << Script([](Editor& e) { e.session.save(); })
        << "has=1 modified=0 name={dir}/a.txt error=0" << QStringList() << xalpha << xalpha;
    // Without a bound file, Save goes the way of Save As, with the ending added and the note
    // shown.
    QTest::newRow("Save: unbound asks for a name")
        << typed << Script([](Editor& e) {
               e.savesAs(QStringLiteral("d"));
               e.session.save();
           })
        << "has=1 modified=0 name={dir}/d.txt error=0"
        << QStringList{expected_text::q("note: " + expected_text::SavedTo + "{dir}/d.txt")}
        << QByteArray("x") << alpha;
    // The bound file is sub/a.txt. The a.txt compared at the end is the one in the main folder,
    // which this save has nothing to do with.
    QTest::newRow("Save: the bound file cannot be created")
        << then(vanishingAndTyped, cancelledSaveAs) << Script([](Editor& e) { e.session.save(); })
        << "has=1 modified=1 name={dir}/sub/a.txt error=0" << threeSaveFailures << xalpha << alpha;

    // The close question.
    QTest::newRow("close: not modified")
        << then(then(typed, cancelledSaveAs),
                [](Editor& e) {
                    // The No is used up by New within the setup, which leaves an empty, unmodified
                    // document. The close that follows must therefore log nothing but its outcome.
                    e.answers(false);
                    e.session.newDocument();
                })
        << Script([](Editor& e) { e.closeQuery(); }) << "has=0 modified=0 name= error=0"
        << QStringList{"closes"} << QByteArray() << alpha;
    // No allows the close but leaves the session as it is: the text is still there and still
    // marked as modified.
    QTest::newRow("close: No") << then(typed, cancelledSaveAs) << Script([](Editor& e) {
        e.answers(false);
        e.closeQuery();
    }) << "has=0 modified=1 name= error=0"
                               << QStringList{ask, "closes"} << QByteArray("x") << alpha;
    QTest::newRow("close: Esc keeps the window open and the text")
        << openedAndTyped << Script([](Editor& e) {
               e.cancels();
               e.closeQuery();
           })
        << "has=1 modified=1 name={dir}/a.txt error=0" << QStringList{ask, "stays open"} << xalpha
        << alpha;
    QTest::newRow("close: Esc after a cancelled Save As")
        << then(typed, cancelledSaveAs) << Script([](Editor& e) {
               e.cancels();
               e.closeQuery();
           })
        << "has=0 modified=1 name= error=0" << QStringList{ask, "stays open"} << QByteArray("x")
        << alpha;
    // A refused replacement means that nothing was saved, so the window has to stay open or the
    // text would be lost.
    QTest::newRow("close: Yes, Save As onto an existing file refused")
        << typed << Script([](Editor& e) {
               e.answers(true);
               e.savesAs(QStringLiteral("a"));
               e.answers(false);
               e.closeQuery();
           })
        << "has=0 modified=1 name= error=0" << QStringList{ask, replaceA, "stays open"}
        << QByteArray("x") << alpha;
    QTest::newRow("close: Yes, saved to the bound file")
        << then(openedAndTyped, cancelledSaveAs) << Script([](Editor& e) {
               e.answers(true);
               e.closeQuery();
           })
        << "has=1 modified=0 name={dir}/a.txt error=0" << QStringList{ask, "closes"} << xalpha
        << xalpha;
    // The note about the new name comes before the close is allowed, since the save runs inside
    // the close question.
    QTest::newRow("close: Yes, saved as")
        << typed << Script([](Editor& e) {
               e.answers(true);
               e.savesAs(QStringLiteral("e"));
               e.closeQuery();
           })
        << "has=1 modified=0 name={dir}/e.txt error=0"
        << QStringList{ask, expected_text::q("note: " + expected_text::SavedTo + "{dir}/e.txt"),
                       "closes"}
        << QByteArray("x") << alpha;
    QTest::newRow("close: Yes, Save As cancelled") << typed << Script([](Editor& e) {
        e.answers(true);
        e.cancelsSaveAs();
        e.closeQuery();
    }) << "has=0 modified=1 name= error=0" << QStringList{ask, "stays open"}
                                                   << QByteArray("x") << alpha;
    // The parentheses around the list in this row matter: without them the failures and "stays
    // open" would be taken as further columns of the row. All three errors are shown before the
    // close is refused.
    QTest::newRow("close: Yes, the save fails, the window stays")
        << vanishingAndTyped << Script([](Editor& e) {
               e.answers(true);
               e.closeQuery();
           })
        << "has=1 modified=1 name={dir}/sub/a.txt error=0"
        << (QStringList{ask} << threeSaveFailures << "stays open") << xalpha << alpha;
    QTest::newRow("close: Yes, Save As fails, the window stays")
        << typed << Script([](Editor& e) {
               e.answers(true);
               e.savesAs(QStringLiteral("no folder/f"));
               e.closeQuery();
           })
        << "has=0 modified=1 name= error=0"
        << QStringList{ask, expected_text::q("error: " + expected_text::Saving), "stays open"}
        << QByteArray("x") << alpha;
}

void TstDocument::stateTransitions() {
    QFETCH(Script, setup);
    QFETCH(Script, action);
    QFETCH(QString, state);
    QFETCH(QStringList, log);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, fileA);

    Editor e(dir_->path());
    setup(e);
    // The checks inside the setup scripts end only the script, so without this the action would
    // run on a broken setup.
    if (QTest::currentTestFailed())
        return;
    // Drops the setup's messages, so the log column holds just what the action caused. Queued
    // dialog answers are not dropped: a setup has to use up its own.
    e.messages.log.clear();
    try {
        action(e);
    } catch (const velorn::Error& error) {
        // Logged after whatever the action showed before it failed. Exceptions of other types are
        // not caught here and end the test as an error.
        e.messages.log.push_back(std::string("raised: ") + error.what());
    }
    // A failed comparison ends the test, so a wrong sequence of questions or messages is reported
    // before the state or text that follows from it.
    QCOMPARE(e.log(), log);
    QCOMPARE(e.state(), state);
    QCOMPARE(e.memo.text(), text.toStdString());
    QCOMPARE(readBytes(dir_->filePath(QStringLiteral("a.txt"))), fileA.toStdString());
    // An answer left over means that an expected dialog never came up, which the other comparisons
    // might not notice.
    QVERIFY2(e.openDialog.answers.empty() && e.saveDialog.answers.empty(),
             "a scripted dialog was not shown");
    QVERIFY2(!e.openDialog.unexpected && !e.saveDialog.unexpected,
             "an unscripted dialog was shown");
    QVERIFY(!e.messages.unexpectedQuestion);
    // An unmodified document closes without a question, whatever came before.
    if (!e.session.isModified()) {
        // Counts the messages before and after, because mayClose() could return true and still
        // have asked something.
        const auto shown = e.messages.log.size();
        QVERIFY(e.session.mayClose());
        QCOMPARE(e.messages.log.size(), shown);
    }
}

void TstDocument::saveWritesTheTextExactly_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("bound");
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    // In a run of all byte values, 10 and 13 stand apart and so are two lone line ends. They are
    // normalised first, so that the expected bytes have the form in which the memo holds its text.
    all = normaliseLineEnds(all);
    // Needs the explicit size: the first byte is zero, and a length found by looking for the
    // terminator would give an empty array.
    const QByteArray every(all.data(), qsizetype(all.size()));
    QTest::newRow("Save As, no line end added") << QByteArray("one\r\ntwo") << false;
    QTest::newRow("Save, no line end added") << QByteArray("one\r\ntwo") << true;
    QTest::newRow("Save As, every byte") << every << false;
    QTest::newRow("Save, every byte") << every << true;
}

void TstDocument::saveWritesTheTextExactly() {
    QFETCH(QByteArray, text);
    QFETCH(bool, bound);
    Editor e(dir_->path());
    e.session.activationReset();
    if (bound) {
        e.opens(QStringLiteral("a.txt"));
        e.session.openWithoutAsking();
    } else {
        // Used by the save below, which finds no bound file and asks for a name. "out" then
        // becomes out.txt.
        e.savesAs(QStringLiteral("out"));
    }
    e.memo.replaceText(text.toStdString());
    QVERIFY(e.session.save());
    const QString written =
        dir_->filePath(bound ? QStringLiteral("a.txt") : QStringLiteral("out.txt"));
    QCOMPARE(readBytes(written), text.toStdString());

    // And it opens again as it was saved.
    Editor again(dir_->path());
    // The path is already absolute, so it goes into the queue directly. A second editor is used so
    // that the text can only have come from the disk.
    again.openDialog.answers.push_back(written.toStdString());
    again.session.openWithoutAsking();
    QCOMPARE(again.memo.text(), text.toStdString());
}

// The sample holds one line end of each kind: CR, LF and CR LF. All three must come out as CR LF.
void TstDocument::openedLineEndsAreSavedAsCrLf() {
    writeBytes(dir_->filePath(QStringLiteral("mixed.txt")), "a\rb\nc\r\n");
    Editor e(dir_->path());
    e.session.activationReset();
    e.opens(QStringLiteral("mixed.txt"));
    e.session.openWithoutAsking();
    QVERIFY(!e.session.isModified());
    // Save writes although the document counts as unmodified. If it skipped that case, the file
    // would keep its mixed line ends.
    QVERIFY(e.session.save());
    QCOMPARE(readBytes(dir_->filePath(QStringLiteral("mixed.txt"))),
             std::string("a\r\nb\r\nc\r\n"));
}

void TstDocument::failedSaveKeepsTheFileOnDisk_data() {
    QTest::addColumn<int>("operation");
    // Says which call of the operation fails, counted from the seam's reset just before the save:
    // 1 is the first write and 2 the one at the close.
    QTest::addColumn<long>("nth");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<std::size_t>("allocationCap");
    // The text is 1000 bytes: its full buffers go out in one call while it is written,
    // the rest at the close.
    QTest::newRow("writing the text")
        << int(Op::Write) << 1L
        << QStringList{expected_text::q("error: " + expected_text::Saving),
                       expected_text::q("error: " + expected_text::Closing)}
        << std::size_t{0};
    QTest::newRow("the write at the close")
        << int(Op::Write) << 2L << QStringList{expected_text::q("error: " + expected_text::Closing)}
        << std::size_t{0};
    QTest::newRow("the close") << int(Op::Close) << 1L
                               << QStringList{expected_text::q("error: " + expected_text::Closing)}
                               << std::size_t{0};
    // The new text is written elsewhere first and takes the file's name by a rename at the end.
    // Even a failure in this last step therefore leaves the old content under that name.
    QTest::newRow("putting it in place")
        << int(Op::Rename) << 1L
        << QStringList{expected_text::q("error: " + expected_text::Closing)} << std::size_t{0};
}

void TstDocument::failedSaveKeepsTheFileOnDisk() {
    QFETCH(int, operation);
    QFETCH(long, nth);
    QFETCH(QStringList, log);
    QFETCH(std::size_t, allocationCap);
    Editor e(dir_->path());
    e.session.activationReset();
    e.opens(QStringLiteral("a.txt"));
    e.session.openWithoutAsking();
    e.memo.replaceText(std::string(1000, 'n'));
    // An edit undone: the memo's copy of its bytes is gone, so a save builds them anew.
    e.type("x");
    e.memo.undo();
    // The undo takes back just the typed "x". The replaced text still differs from the file, so
    // there is something to save.
    QVERIFY(e.session.isModified());
    e.messages.log.clear();
    seam::reset(); // counts from here
    if (nth > 0)
        seam::failNth(Op(operation), nth, Fault::NoSpace);
    {
        const testing_support::AllocationLimit limit(allocationCap);
        QVERIFY(!e.session.save());
    }
    QCOMPARE(e.log(), log);
    QVERIFY(e.session.isModified());
    QCOMPARE(readBytes(dir_->filePath(QStringLiteral("a.txt"))), std::string("alpha\r\n"));
    // Hidden files are listed too, so a leftover working file would show up even if its name began
    // with a dot.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"a.txt", "empty.txt"}));

    // The next attempt goes through.
    seam::reset();
    // The session has to be usable after a failure: still bound and modified, it saves the same
    // text to the same file once the fault is gone.
    QVERIFY(e.session.save());
    QCOMPARE(readBytes(dir_->filePath(QStringLiteral("a.txt"))), std::string(1000, 'n'));
}

void TstDocument::saveBuildsNoCopyOfTheText() {
    // The text goes out in the model's own pieces: a save that may allocate nothing as
    // large as a tenth of the text still writes all of it.
    Editor e(dir_->path());
    e.session.activationReset();
    e.opens(QStringLiteral("a.txt"));
    e.session.openWithoutAsking();
    std::string text;
    while (text.size() < 4'000'000)
        text += "Řádek textu, který se ukládá po kusech.\r\n";
    e.memo.replaceText(text);
    QVERIFY(e.session.isModified());
    {
        // The text has at least 4,000,000 bytes, so the limit is at least 400,000. It covers the
        // save alone; reading the file back further down builds the whole text in one piece and
        // would break it.
        const testing_support::AllocationLimit limit(text.size() / 10);
        QVERIFY(e.session.save());
    }
    QVERIFY(e.messages.log.empty());
    QVERIFY(readBytes(dir_->filePath(QStringLiteral("a.txt"))) == text);
}

void TstDocument::openShowsItsProgress_data() {
    // The UTF-8 sample is written as two adjacent literals, because a hex escape takes in every
    // hex digit that follows: "\xA1dek" would read the d and the e as part of the number.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<long>("cancelAt"); // the advance at which the user calls it off; 0: never
    // The number after "begin" is the file's size in bytes: 7 for "alpha\r\n", and also 7 for the
    // UTF-8 sample, with two letters of two bytes and three of one.
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a plain file") << QByteArray("alpha\r\n") << 0L << QStringList{"begin 7", "end"}
                                  << true;
    // The question about UTF-8 comes while the load runs: the progress waits for it.
    QTest::newRow("UTF-8, converted")
        << QByteArray("\xC5\x99\xC3\xA1"
                      "dek")
        << 0L << QStringList{"begin 7", "pause", "resume", "end"} << true;
    // A load that is called off still logs its "end", so the window is not left showing progress.
    QTest::newRow("called off") << QByteArray("alpha\r\n") << 1L << QStringList{"begin 7", "end"}
                                << false;
}

// Open tells the window's progress of its load, which may call it off; the editor job's
// reload shows none.
void TstDocument::openShowsItsProgress() {
    QFETCH(QByteArray, file);
    QFETCH(long, cancelAt);
    QFETCH(QStringList, progress);
    QFETCH(bool, opened);
    Editor e(dir_->path());
    // A marker text: it must be gone after a completed load and still there after one that was
    // called off.
    e.memo.replaceText("before");
    writeBytes(dir_->filePath(QStringLiteral("f.txt")), file.toStdString());
    // The pause is there for the question about conversion, so the rows that expect one also need
    // an answer to it.
    if (progress.contains(QStringLiteral("pause")))
        e.answers(true);
    e.loadProgress.cancelAt = cancelAt;
    e.opens(QStringLiteral("f.txt"));
    e.session.openWithoutAsking();
    QCOMPARE(toQt(e.loadProgress.log), progress);
    QCOMPARE(e.session.hasFileName(), opened);
    QCOMPARE(e.memo.text() == "before", !opened);
    // Holds for the cancelled load as well; otherwise the session would go on as if a load were
    // running.
    QVERIFY(!e.session.isLoading());

    // The earlier entries are cleared so that any progress from the direct reload would show. In
    // the "called off" row the cancelling is still set up, yet this load completes, because it
    // does not consult the progress.
    e.loadProgress.log.clear();
    e.session.text().loadFromFile(e.path(QStringLiteral("a.txt")));
    QCOMPARE(e.memo.text(), std::string("alpha\r\n"));
    QCOMPARE(toQt(e.loadProgress.log), QStringList());
}

void TstDocument::saveKeepsPermissions() {
    const std::string name = dir_->filePath(QStringLiteral("a.txt")).toStdString();
    // The mode is one that a new file would hardly get by itself: created with 0666 under a umask
    // of 022 it would be 0644. So 0604 after the save means that the mode was carried over.
    QCOMPARE(::chmod(name.c_str(), 0604), 0);
    Editor e(dir_->path());
    e.session.activationReset();
    e.opens(QStringLiteral("a.txt"));
    e.session.openWithoutAsking();
    e.type("x");
    QVERIFY(e.session.save());
    QCOMPARE(readBytes(QString::fromStdString(name)), std::string("xalpha\r\n"));
    struct stat info {};
    QCOMPARE(::stat(name.c_str(), &info), 0);
    // The mask cuts off the file type, which st_mode also holds, and leaves the permission bits
    // with the set-id and sticky bits.
    QCOMPARE(info.st_mode & 07777, 0604u);
}

void TstDocument::immutableBoundFile() {
    const QString name = dir_->filePath(QStringLiteral("a.txt"));
    Editor e(dir_->path());
    e.session.activationReset();
    e.opens(QStringLiteral("a.txt"));
    e.session.openWithoutAsking();
    e.type("x");
    // The flag is set after the open and the edit, so the save is the first step to meet it. A
    // missing program also gives a result other than 0 and leads to the skip.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), name}) != 0)
        QSKIP("chattr +i is not available here (needs root and a file system with it)");
    e.messages.log.clear();
    const bool saved = e.session.save();
    // The flag comes off before anything is checked. A failed check would leave the function at
    // once, and the temporary folder could not be deleted with an immutable file in it.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), name});
    QVERIFY(!saved);
    QCOMPARE(e.log(), threeSaveFailures);
    QCOMPARE(e.state(), QStringLiteral("has=1 modified=1 name={dir}/a.txt error=0"));
    QCOMPARE(readBytes(name), std::string("alpha\r\n"));
}

void TstDocument::fullDisk() {
    const QString disk = dir_->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // A file system of 64 KiB makes the lack of space real, where the other failure tests use the
    // seam.
    if (::mount("none", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a small tmpfs here (needs root)");
    const std::string name = (disk + QStringLiteral("/doc.txt")).toStdString();
    writeBytes(QString::fromStdString(name), "the old text");
    {
        // The block ends the editor's life before the unmount, which fails while a file on the
        // mounted folder is still open.
        Editor e(dir_->path());
        e.session.activationReset();
        e.openDialog.answers.push_back(name);
        e.session.openWithoutAsking();
        // 200 KiB against a disk of 64 KiB: the text cannot fit, however little the old file takes
        // up.
        e.memo.replaceText(std::string(200 * 1024, 'n'));
        e.messages.log.clear();
        QVERIFY(!e.session.save());
        // The space reserved for the new text is refused before a byte is written.
        QCOMPARE(e.log(), threeSaveFailures);
        QVERIFY(e.session.isModified());
        QCOMPARE(readBytes(QString::fromStdString(name)), std::string("the old text"));
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.txt"});
    }
    QCOMPARE(::umount(disk.toLocal8Bit().constData()), 0);
}

// Supplies main() with a Qt application object. The .moc include after it is needed because the
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TstDocument)
#include "tst_document.moc"
