// The command line: what it asks of a run, what the program answers without a window,
// and the file it names, opened once the start sequence is over, as Otevřít opens it.
#include "document/document.h"
#include "tests/expected_dialogs.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "ui/command_line.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using namespace velorn;
using testing_support::writeBytes;

namespace {

using Arguments = std::vector<std::string>;

// Only puts the current folder in front: absoluteFilePath neither resolves links nor removes "."
// and "..", and the file need not exist. In /home/x, "../a/./b.txt" gives "/home/x/../a/./b.txt".
std::string inCurrentFolder(const char* name) {
    return QDir::current().absoluteFilePath(QString::fromUtf8(name)).toStdString();
}

} // namespace

// Qt Test pairs each function with the slot of the same name ending in _data: that one fills the
// table, then the function runs once for each row.
class TstCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void programAnswersWithoutWindow_data();
    void programAnswersWithoutWindow();
    void fileOpensAfterTheStart_data();
    void fileOpensAfterTheStart();
};

// Each value streamed into a row must have exactly the type of its column, hence the explicit
// std::string around literals and the int casts.
void TstCommandLine::parse_data() {
    QTest::addColumn<Arguments>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<std::string>("file");
    QTest::addColumn<int>("status");

    const int run = int(CommandLine::Action::Run);
    const int fail = int(CommandLine::Action::Fail);
    QTest::newRow("nothing: as always") << Arguments{} << run << std::string() << 0;
    QTest::newRow("absolute name")
        << Arguments{"/tmp/dopis.txt"} << run << std::string("/tmp/dopis.txt") << 0;
    QTest::newRow("relative name made absolute")
        << Arguments{"dopis.txt"} << run << inCurrentFolder("dopis.txt") << 0;
    QTest::newRow("relative name, links and .. kept")
        << Arguments{"../a/./b.txt"} << run << inCurrentFolder("../a/./b.txt") << 0;
    QTest::newRow("UTF-8 name") << Arguments{"/tmp/příliš.txt"} << run
                                << std::string("/tmp/příliš.txt") << 0;
    // Further names are dropped without an error: the status stays 0.
    QTest::newRow("the first of several")
        << Arguments{"/a.txt", "/b.txt", "/c.txt"} << run << std::string("/a.txt") << 0;
    // Without the "--" this name would be taken for an option and refused with status 2, as "-x"
    // is below.
    QTest::newRow("-- ends the options")
        << Arguments{"--", "-x.txt"} << run << inCurrentFolder("-x.txt") << 0;
    QTest::newRow("-- then --help is a name")
        << Arguments{"--", "--help"} << run << inCurrentFolder("--help") << 0;
    QTest::newRow("a lone - is a name") << Arguments{"-"} << run << inCurrentFolder("-") << 0;
    QTest::newRow("--help") << Arguments{"--help"} << int(CommandLine::Action::Help)
                            << std::string() << 0;
    // A name before the option does not win: the answer is the version, and the file is left
    // empty.
    QTest::newRow("--version") << Arguments{"/a.txt", "--version"}
                               << int(CommandLine::Action::Version) << std::string() << 0;
    QTest::newRow("unknown short option") << Arguments{"-x"} << fail << std::string() << 2;
    QTest::newRow("unknown long option") << Arguments{"--print"} << fail << std::string() << 2;
    // The name already read is not kept once the line is refused.
    QTest::newRow("unknown option after a name")
        << Arguments{"/a.txt", "-x"} << fail << std::string() << 2;
    // Qt's own options are not the program's: it reads no others than its own.
    QTest::newRow("Qt's option") << Arguments{"-platform", "xcb"} << fail << std::string() << 2;
}

// The arguments are passed without the program's name in front, so an empty list is a plain start.
void TstCommandLine::parse() {
    QFETCH(Arguments, arguments);
    QFETCH(int, action);
    QFETCH(std::string, file);
    QFETCH(int, status);
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.file, file);
    QCOMPARE(parsed.exitStatus(), status);
    // Whatever is not a run has one line to print. It holds no line break itself, so the "\n" that
    // the program's output ends with is added in printing.
    if (parsed.action != CommandLine::Action::Run)
        QVERIFY(!parsed.line.empty() && parsed.line.find('\n') == std::string::npos);
}

// The program itself: one line on the right output and the exit status, before any
// window or display is needed.
void TstCommandLine::programAnswersWithoutWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Plain literals will do here: Qt Test turns a const char* into a QString, the type of these
    // columns.
    QTest::newRow("--help") << QStringList{"--help"} << 0
                            << "Použití: velorn-editor [--help | --version] [--] [SOUBOR]\n"
                            << QString();
    // The version is taken from VELORN_VERSION, not typed in, so the row follows a change of it.
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("velorn-editor %1\n").arg(VELORN_VERSION)
                               << QString();
    // A refusal goes to the error output alone and leaves the standard output empty; --help and
    // --version do the reverse.
    QTest::newRow("-x") << QStringList{"-x"} << 2 << QString()
                        << "velorn-editor: neznámá volba -x (seznam voleb: --help)\n";
    QTest::newRow("-x after a name") << QStringList{"dopis.txt", "-x"} << 2 << QString()
                                     << "velorn-editor: neznámá volba -x (seznam voleb: --help)\n";
}

// Starts the built program as a separate process, so that its exit status and both of its outputs
// are seen as a shell would see them.
void TstCommandLine::programAnswersWithoutWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the answer needs none.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform set for the tests, such as offscreen, would let the program start without a
    // display and hide that it had asked for one.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELORN_EDITOR), arguments);
    // False on a timeout and also when the program could not be started. A program that went on to
    // a window would wait for the user and be caught here.
    QVERIFY(process.waitForFinished(30'000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), out);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err);
}

// The file named is opened after the splash and after the reset of the first
// activation, so it stays bound; with the messages and the question of Otevřít.
void TstCommandLine::fileOpensAfterTheStart_data() {
    // "bytes" is what lies on the disk and "text" what the memo holds afterwards; "boxes" lists
    // the answers in the order in which the boxes come.
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("modified");

    // "Vážený pane,\r\ndíky." in Windows-1250.
    const std::string letter = "V\xE1\x9E"
                               "en\xFD pane,\r\nd\xEDky.";
    // The literal is split after \x9E because a hex escape swallows every hex digit after it, the
    // "e" of "en" too. The bytes reach the memo unchanged, without a question.
    QTest::newRow("Windows-1250 letter")
        << letter << true << QStringList() << letter << true << false;
    // Yes converts: the five bytes 56 C3 A1 C5 BE become the three 56 E1 9E. The memo then differs
    // from the file, so the document counts as modified.
    QTest::newRow("UTF-8 letter, Yes")
        << std::string("V\xC3\xA1\xC5\xBE") << true << QStringList{"&Yes"}
        << std::string("V\xE1\x9E") << true << true;
    // No keeps the five bytes as they are, so nothing is modified.
    QTest::newRow("UTF-8 letter, No")
        << std::string("V\xC3\xA1\xC5\xBE") << true << QStringList{"&No"}
        << std::string("V\xC3\xA1\xC5\xBE") << true << false;
    // Esc calls the Open off: the document stays empty and unbound.
    QTest::newRow("UTF-8 letter, Esc") << std::string("V\xC3\xA1\xC5\xBE") << true
                                       << QStringList{"Esc"} << std::string() << false << false;
    // The empty bytes are not written, as "exists" is false; the error box is closed by its OK.
    QTest::newRow("missing file") << std::string() << false << QStringList{"OK"} << std::string()
                                  << false << false;
}

void TstCommandLine::fileOpensAfterTheStart() {
    QFETCH(std::string, bytes);
    QFETCH(bool, exists);
    QFETCH(QStringList, boxes);
    QFETCH(std::string, text);
    QFETCH(bool, bound);
    QFETCH(bool, modified);
    QTemporaryDir dir;
    // A relative name, as typed in a terminal in the file's folder.
    const QString oldCurrent = QDir::currentPath();
    // The name is made absolute while it is parsed, so the folder has to be current just then. It
    // is put back at once, which shows that the later opening does not depend on it.
    QVERIFY(QDir::setCurrent(dir.path()));
    const CommandLine commandLine = parseCommandLine({"dopis.txt"});
    QVERIFY(QDir::setCurrent(oldCurrent));
    const std::string name = dir.filePath(QStringLiteral("dopis.txt")).toStdString();
    QCOMPARE(commandLine.file, name);
    // Written only after the parsing, which therefore does not need the file to exist.
    if (exists)
        writeBytes(QString::fromStdString(name), bytes);

    // Stands outside the inner block so that it outlives the window, which is given its dialogs.
    DeclaredDialogs declared;
    {
        MainWindow form(nullptr, declared.dialogs);
        // Only hands the name over; it must come before show(), which sets the start sequence
        // going.
        form.openAtStart(commandLine.file);
        // The splash comes first; only after it the file's boxes.
        declared.answerer.expect(ModalAnswerer::closeWindow());
        // The answers are used in the order they are queued, so these follow the splash. "Esc" is
        // no button but a key, and is sent as one.
        for (const QString& button : boxes)
            declared.answerer.expect(button == QLatin1String("Esc")
                                         ? ModalAnswerer::key(Qt::Key_Escape)
                                         : ModalAnswerer::press(button));
        // All answers are queued by now: a modal box holds up the start until someone answers it.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(QTest::qWaitFor([&] { return declared.answerer.pending() == 0; }, 10'000));
        // An answered box is not yet an opened file, and a row without boxes has only its splash
        // answered by now; so the job and the start are waited for as well.
        QVERIFY(
            QTest::qWaitFor([&] { return !form.jobRunning() && form.startFinished(); }, 10'000));
        // Leaves a moment for a box that no row expects to come up before the count is checked.
        QTest::qWait(50);
        QVERIFY(declared.answerer.allAnswered());
        QCOMPARE(declared.answerer.seen.front().className, QStringLiteral("velorn::SplashWindow"));
        // The splash is among those seen but not in this list, which stays empty for a file that
        // opens without a box.
        QStringList expected;
        if (!exists)
            expected << QStringLiteral("tst_command_line|Cannot open file ") +
                            QString::fromStdString(name) + QLatin1Char('.');
        else if (!boxes.isEmpty())
            expected << QStringLiteral("Confirm|") +
                            expected_text::q(expected_text::utf8Question(name));
        QCOMPARE(messageSummaries(declared.answerer.seen), expected);
        QCOMPARE(form.findChild<MemoEdit*>(QStringLiteral("Memo1"))->text(), text);
        QCOMPARE(form.session().hasFileName(), bound);
        // An open that failed or was called off must not leave the name it tried behind.
        QCOMPARE(form.session().boundFile(), bound ? name : std::string());
        QCOMPARE(form.session().isModified(), modified);
    }
    // Runs once the window is destroyed, so its closing is covered too.
    declared.check();
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstCommandLine)
#include "tst_command_line.moc"
