// Failures made by the real system rather than the seam: a directory as the source, a
// disk that fills midway, a source that root's override no longer lets us write.
#include "errors.h"
#include "file_cipher_job.h"
#include "memo_edit.h"
#include "test_support.h"
#include "text_cipher_job.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/mount.h>
#include <unistd.h>

using namespace testing_support;
using Log = std::vector<std::string>;

namespace {

const std::string OpenIn = "error: Chyba při otevírání vstupního souboru";
const std::string SizeUnknown = "error: Nepodařilo se zjistit velikost vstupního souboru";
const std::string CloseMeasured = "error: CHyba při zavírání vstupního souboru";
const std::string WriteFailed = "error: Chyba při ukládání do cílového souboru";
const std::string CloseOut = "error: Chyba při zavírání výstupního souboru";
const std::string Ask = "ask: Smazat původní soubor?";

// A small tmpfs mounted for one test and unmounted with it.
class SmallDisk {
public:
    explicit SmallDisk(const QString& path)
        : path_(path) {
        QDir().mkpath(path);
        mounted_ =
            ::mount("none", QFile::encodeName(path).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount(QFile::encodeName(path_).constData());
    }
    bool mounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};

std::string lines(int count, int width) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text +=
            std::string(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

Log runFileJob(const std::string& source, const std::string& target, bool& flag,
               ScriptedMessages& messages, std::string* report = nullptr) {
    RecordingGauge gauge;
    CountingTurn turn;
    try {
        velorn::CipherFile(true, source, target, flag, {gauge, messages, turn});
    } catch (const velorn::Error& error) {
        if (report)
            *report = error.what();
        messages.log.push_back("report");
    }
    return messages.log;
}

bool runningWithoutOverride() {
    // Root with CAP_DAC_OVERRIDE may write a file of mode 0444; without it, not.
    return qEnvironmentVariableIsSet("VELORN_NO_DAC_OVERRIDE");
}

} // namespace

class TstRealFaults : public QObject {
    Q_OBJECT

private slots:
    void directoryAsSource();
    void diskFillsMidway();
    void editorJobOnFullDisk();
    void readOnlySourceWithoutOverride();

private:
    QTemporaryDir dir_;
};

void TstRealFaults::directoryAsSource() {
    // Opening a directory for writing is refused; reading it fails at the first fetch,
    // which the loop's unguarded end-of-input test passes to the report.
    const QString source = dir_.path() + "/folder";
    QVERIFY(QDir().mkpath(source));
    ScriptedMessages messages;
    bool flag = false;
    std::string report;
    const int descriptors = openDescriptorCount();
    const Log log = runFileJob(source.toStdString(), (dir_.path() + "/out").toStdString(), flag,
                               messages, &report);
    QCOMPARE(log, (Log{OpenIn, SizeUnknown, CloseMeasured, "report"}));
    QCOMPARE(report, std::string("File access denied"));
    QVERIFY(!flag);
    QCOMPARE(openDescriptorCount(), descriptors);
}

void TstRealFaults::diskFillsMidway() {
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    SmallDisk disk(dir_.path() + "/disk");
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString source = dir_.path() + "/big.txt";
    const std::string text = lines(2000, 78); // 160 kB into 64 kB
    writeBytes(source, text);
    ScriptedMessages messages;
    bool flag = false;
    const Log log = runFileJob(source.toStdString(), (dir_.path() + "/disk/out.txt").toStdString(),
                               flag, messages);
    // The lines written after the disk filled each fail; no question, source kept.
    QVERIFY(log.size() > 100);
    QCOMPARE(log.front(), WriteFailed);
    QVERIFY(std::ranges::all_of(
        log, [](const std::string& m) { return m == WriteFailed || m == CloseOut; }));
    QVERIFY(std::ranges::find(log, Ask) == log.end());
    QVERIFY(!flag);
    QCOMPARE(readBytes(source), text);
}

void TstRealFaults::editorJobOnFullDisk() {
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    SmallDisk disk(dir_.path() + "/tmpdisk");
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir_.path() + "/tmpdisk"));
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });

    MemoEdit memo;
    const std::string text = lines(1500, 60); // 93 kB: the work file cannot be saved whole
    memo.replaceText(text);
    ScriptedMessages messages;
    RecordingGauge gauge;
    CountingTurn turn;
    bool errorFlag = false;
    velorn::TextCipherJob job(memo, errorFlag, {gauge, messages, turn});
    // The work file is written directly and holds what fitted: the job goes on with it,
    // the lines written to the full disk fail too, and the memo keeps its text. No
    // report: nothing the job opens is missing.
    const std::string save = "error: Chyba při ukládání dočasného souboru";
    const std::string close = "error: Nepodařilo se zavřít dočasný soubor";
    QVERIFY(job.CipherText(true));
    QVERIFY(!messages.log.empty());
    QCOMPARE(messages.log.front(), save);
    QVERIFY(std::ranges::all_of(messages.log,
                                [&](const std::string& m) { return m == save || m == close; }));
    QCOMPARE(memo.text(), text);
    QVERIFY(!errorFlag);
    QVERIFY(!memo.isHidden());
    QVERIFY(QDir(dir_.path() + "/tmpdisk").isEmpty());
}

void TstRealFaults::readOnlySourceWithoutOverride() {
    if (!runningWithoutOverride()) {
        if (geteuid() != 0)
            QSKIP("the check runs as root without root's override of file permissions");
        // Run this same test in a child that has lost the override.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELORN_NO_DAC_OVERRIDE", "1");
        child.setProcessEnvironment(env);
        child.start("setpriv",
                    {"--inh-caps=-dac_override,-dac_read_search",
                     "--bounding-set=-dac_override,-dac_read_search",
                     QCoreApplication::applicationFilePath(), "readOnlySourceWithoutOverride"});
        if (!child.waitForStarted())
            QSKIP("setpriv is not available here");
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
        return;
    }
    const QString source = dir_.path() + "/readonly.txt";
    const std::string text = "jedna\r\ndvě\r\n";
    writeBytes(source, text);
    QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ScriptedMessages messages;
    messages.answer(false);
    bool flag = false;
    const QString target = dir_.path() + "/out.txt";
    const Log log = runFileJob(source.toStdString(), target.toStdString(), flag, messages);
    // Measuring asks for write access and fails; the job still runs and asks.
    QCOMPARE(log, (Log{OpenIn, SizeUnknown, CloseMeasured, Ask}));
    QCOMPARE(readBytes(target).size(), text.size());
    QCOMPARE(readBytes(source), text);
}

QTEST_MAIN(TstRealFaults)
#include "tst_real_faults.moc"
