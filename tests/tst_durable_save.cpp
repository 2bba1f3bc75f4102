// Save on real file systems where a save used to be refused, lose data or widen access:
// long names, a bind-mounted file, a nearly full disk, dangling and looping links (also
// as another user and with protected links), a folder with a default ACL; the order in
// which a save makes itself durable; and a save killed at any moment.
//
// A power cut cannot be made here (no device-mapper): the order of the sync, rename and
// folder-sync calls, checked through the seam's log, stands in for it.
#include "tests/bound_save.h"
#include "tests/durable_steps.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace velorn;
using namespace testing_support;
using Log = std::vector<std::string>;
using Op = velorn::sysfile::Operation;
using Fault = velorn::sysfile::Fault;
namespace seam = velorn::sysfile::seam;

namespace {

const std::string OpeningFailed = "error: " + expected_text::Opening;
const std::string SavingFailed = "error: " + expected_text::Saving;
const std::string ClosingFailed = "error: " + expected_text::Closing;
const Log ThreeFailures = {OpeningFailed, SavingFailed, ClosingFailed};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Everything a save must keep or make of one file, its bytes included.
struct FileState {
    bool exists = false;
    bool link = false;
    std::string bytes;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    std::map<std::string, std::string> attributes;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path) {
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0)
        return {};
    FileState state{true,        S_ISLNK(info.st_mode), {},          info.st_uid,
                    info.st_gid, info.st_mode,          info.st_ino, attributesOf(path)};
    if (!state.link)
        state.bytes = readBytes(path);
    return state;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

using Outcome = SaveOutcome;

// Save of `text` to the bound file `name`.
Outcome save(const std::string& name, const std::string& text) {
    return saveToBoundFile(name, text);
}

// Save As of `text`, the dialog answering `name` (ending in .txt); the question whether
// to replace what stands under the name, a link too, is answered Yes when something
// does, and left out of the log.
Outcome saveAs(const std::string& name, const std::string& text) {
    EditorFixture editor;
    editor.session.activationReset();
    editor.memo.replaceText(text);
    editor.saveDialog.answers.push_back(name);
    struct stat standing {};
    if (::lstat(name.c_str(), &standing) == 0)
        editor.messages.answer(true);
    editor.session.saveAs();
    std::erase_if(editor.messages.log, [](const std::string& m) {
        return m.starts_with("note: ") || m.starts_with("ask: ");
    });
    return {editor.messages.log, editor.session.isModified()};
}

std::string lines(std::size_t bytes, char letter) {
    std::string text;
    while (text.size() < bytes)
        text += std::string(78, static_cast<char>(letter + text.size() / 80 % 20)) + "\r\n";
    text.resize(bytes);
    return text;
}

// A name of exactly `bytes` bytes ending ".txt", of two-byte Czech letters where it can.
QString nameOfBytes(int bytes) {
    std::string name;
    while (static_cast<int>(name.size()) + 2 + 4 <= bytes)
        name += "č";
    while (static_cast<int>(name.size()) + 4 < bytes)
        name += "a";
    return QString::fromStdString(name + ".txt");
}

class Mount {
public:
    Mount(const QString& source, const QString& target, const char* type, unsigned long flags,
          const char* options)
        : target_(encoded(target)) {
        mounted_ =
            ::mount(encoded(source).constData(), target_.constData(), type, flags, options) == 0;
    }
    ~Mount() {
        if (mounted_)
            ::umount2(target_.constData(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray target_;
    bool mounted_ = false;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Runs one test function of this binary in a child, as `uid` when not 0, with `env`
// added; returns its output, or an empty optional when it could not run here.
std::optional<QByteArray> runChild(const QString& function, const QStringList& env, uid_t uid = 0,
                                   int* exitCode = nullptr) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& entry : env)
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (uid != 0)
        child.start("setpriv",
                    {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                     "--clear-groups", QCoreApplication::applicationFilePath(), function});
    else
        child.start(QCoreApplication::applicationFilePath(), {function});
    if (!child.waitForStarted() || !child.waitForFinished(120000))
        return std::nullopt;
    const QByteArray output = child.readAll();
    if (output.contains("execv") && output.contains("Permission denied"))
        return std::nullopt;
    if (exitCode)
        *exitCode = child.exitCode();
    return output;
}

constexpr uid_t Nobody = 65534;

// fs.protected_symlinks set to 1 for one test, as desktops have it, and put back after.
class ProtectedSymlinks {
public:
    ProtectedSymlinks() {
        if (geteuid() != 0)
            return;
        QFile setting(Setting);
        if (!setting.open(QIODevice::ReadOnly))
            return;
        was_ = setting.readAll().trimmed();
        on_ = put("1");
    }
    ~ProtectedSymlinks() {
        if (on_)
            put(was_);
    }
    ProtectedSymlinks(const ProtectedSymlinks&) = delete;
    ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
    bool on() const { return on_; }

private:
    static constexpr const char* Setting = "/proc/sys/fs/protected_symlinks";
    static bool put(const QByteArray& value) {
        QFile file(Setting);
        return file.open(QIODevice::WriteOnly) && file.write(value + "\n") > 0;
    }
    QByteArray was_;
    bool on_ = false;
};

// A btrfs file system in a file, loop-mounted for one test.
class LoopBtrfs {
public:
    LoopBtrfs(const QString& image, const QString& mountPoint, qint64 bytes)
        : mountPoint_(mountPoint) {
        QFile file(image);
        if (geteuid() != 0 || !file.open(QIODevice::WriteOnly) || !file.resize(bytes))
            return;
        file.close();
        QDir().mkpath(mountPoint);
        mounted_ =
            run("mkfs.btrfs", {"-q", image}) && run("mount", {"-o", "loop", image, mountPoint});
    }
    ~LoopBtrfs() {
        if (mounted_)
            run("umount", {mountPoint_});
    }
    LoopBtrfs(const LoopBtrfs&) = delete;
    LoopBtrfs& operator=(const LoopBtrfs&) = delete;
    bool mounted() const { return mounted_; }

private:
    QString mountPoint_;
    bool mounted_ = false;
};

// A new folder under `root` for one row of a test.
QString freshFolder(const QString& root, const QString& kind) {
    static int serial = 0;
    const QString folder = root + "/" + kind + QString::number(++serial);
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class TstDurableSave : public QObject {
    Q_OBJECT

private slots:
    void init() { seam::reset(); }
    void cleanup() { seam::reset(); }

    void longNames_data();
    void longNames();
    void bindMountedFile();
    void fallsBackInPlace_data();
    void fallsBackInPlace();
    void nearlyFullDisk_data();
    void nearlyFullDisk();
    void stateFolderBackup();
    void danglingLink_data();
    void danglingLink();
    void danglingLinkAsAnotherUser();
    void protectedLinks();
    void swappedForLinkInStickyFolder();
    void copyOnWriteDisk_data();
    void copyOnWriteDisk();
    void defaultAcl_data();
    void defaultAcl();
    void lookUpFailureIsNoNewFile();
    void durableOrder_data();
    void durableOrder();
    void folderSyncFails_data();
    void folderSyncFails();
    void onlyEmptyStaleCopiesGo();
    void killedAnyMoment();

private:
    QTemporaryDir dir_;
};

void TstDurableSave::longNames_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("hardLinked");
    for (const int bytes : {226, 227, 255}) {
        QTest::addRow("%d bytes, a copy", bytes) << bytes << false;
        QTest::addRow("%d bytes, in place", bytes) << bytes << true;
    }
}

void TstDurableSave::longNames() {
    QFETCH(int, bytes);
    QFETCH(bool, hardLinked);
    const QString folder = dir_.path() + QStringLiteral("/names%1%2").arg(bytes).arg(hardLinked);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/" + nameOfBytes(bytes);
    QCOMPARE(encoded(QFileInfo(file).fileName()).size(), bytes);
    writeBytes(file, "staré\r\n");
    QCOMPARE(::chmod(encoded(file).constData(), 0640), 0);
    const QString other = folder + "/link.txt";
    if (hardLinked)
        QCOMPARE(::link(encoded(file).constData(), encoded(other).constData()), 0);
    FileState expected = stateOf(file);
    const std::string text = "nové\r\n" + std::string(3000, 'n');
    expected.bytes = text;

    QCOMPARE(save(file.toStdString(), text).log, Log{});

    FileState after = stateOf(file);
    if (!hardLinked)
        after.inode = expected.inode; // replaced by the copy
    QCOMPARE(after, expected);
    if (hardLinked)
        QCOMPARE(stateOf(other), expected);
    QCOMPARE(entriesOf(folder).size(), hardLinked ? 2 : 1);
}

void TstDurableSave::bindMountedFile() {
    if (geteuid() != 0)
        QSKIP("a bind mount needs root");
    const QString folder = dir_.path() + "/bind";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/doc.txt";
    const QString source = dir_.path() + "/bound-source.txt";
    writeBytes(file, "pod připojením\r\n");
    writeBytes(source, "staré\r\n");
    const Mount bind(source, file, nullptr, MS_BIND, nullptr);
    if (!bind.mounted())
        QSKIP("cannot bind-mount here");
    FileState expected = stateOf(file);
    const std::string text = lines(20000, 'a');
    expected.bytes = text;

    QCOMPARE(save(file.toStdString(), text).log, Log{});

    QCOMPARE(stateOf(file), expected); // written in place, still the mounted file
    QCOMPARE(stateOf(source), expected);
    QCOMPARE(entriesOf(folder), QStringList{"doc.txt"});
}

void TstDurableSave::fallsBackInPlace_data() {
    // What keeps a copy from standing in for the file; the file is then written in place.
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("error");
    QTest::newRow("the copy's name is too long") << int(Op::Open) << int(Fault::NameTooLong);
    QTest::newRow("no room for the copy") << int(Op::Open) << int(Fault::NoSpace);
    QTest::newRow("over quota for the copy") << int(Op::Open) << int(Fault::OverQuota);
    QTest::newRow("no room reserved for the copy") << int(Op::Reserve) << int(Fault::NoSpace);
    QTest::newRow("the copy cannot take the identity")
        << int(Op::Identity) << int(Fault::NotPermitted);
    QTest::newRow("the rename is refused as busy") << int(Op::Rename) << int(Fault::Busy);
    QTest::newRow("the rename crosses file systems") << int(Op::Rename) << int(Fault::CrossDevice);
}

void TstDurableSave::fallsBackInPlace() {
    QFETCH(int, operation);
    QFETCH(int, error);
    const QString folder = freshFolder(dir_.path(), "fallback");
    const QString file = folder + "/doc.txt";
    writeBytes(file, lines(9000, 'o'));
    FileState expected = stateOf(file);
    const std::string text = lines(7000, 'n');
    expected.bytes = text;
    seam::failNth(Op(operation), 1, Fault(error));
    QCOMPARE(save(file.toStdString(), text).log, Log{});
    QCOMPARE(stateOf(file), expected); // the same file, its inode too
    QCOMPARE(entriesOf(folder), QStringList{"doc.txt"});
}

void TstDurableSave::nearlyFullDisk_data() {
    // Where the backup may go when there is no room for it beside the file: the temporary
    // folder when it is on a disk, else the user's state folder.
    QTest::addColumn<QString>("temporary");
    QTest::addColumn<bool>("stateUsable");
    QTest::addColumn<bool>("saved");
    QTest::newRow("a temporary folder on disk") << "disk" << true << true;
    QTest::newRow("the temporary folder is the runtime folder, the state folder takes it")
        << "runtime" << true << true;
    QTest::newRow("the temporary folder is the runtime folder, no state folder")
        << "runtime" << false << false;
}

void TstDurableSave::nearlyFullDisk() {
    QFETCH(QString, temporary);
    QFETCH(bool, stateUsable);
    QFETCH(bool, saved);
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    // 64 kB: the old 36 kB and a copy of the new 36 kB do not fit together, nor does a
    // backup beside the file; the new text alone fits in place.
    const QString folder = freshFolder(dir_.path(), "nearly-full-");
    const Mount disk("none", folder, "tmpfs", 0, "size=64k");
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString file = folder + "/doc.txt";
    const std::string old = lines(36000, 'o');
    writeBytes(file, old);
    const QString runtime = freshFolder(dir_.path(), "runtime-");
    const QString onDisk = freshFolder(dir_.path(), "tmp-");
    // A state folder that cannot be made: its place is taken by a file.
    const QString stateRoot = freshFolder(dir_.path(), "state-");
    const QString state = stateUsable ? stateRoot + "/state" : stateRoot + "/file/state";
    writeBytes(stateRoot + "/file", "");
    const ScopedEnv xdg("XDG_RUNTIME_DIR", encoded(runtime));
    const ScopedEnv tmp("TMPDIR", encoded(temporary == "disk" ? onDisk : runtime + "/tmp"));
    const ScopedEnv stateHome("XDG_STATE_HOME", encoded(state));
    QVERIFY(QDir().mkpath(runtime + "/tmp"));
    FileState expected = stateOf(file);
    const std::string text = lines(36000, 'n');

    const Outcome outcome = save(file.toStdString(), text);

    const Log refused{OpeningFailed, SavingFailed, ClosingFailed,
                      "error: " + expected_text::NoPlaceForBackup};
    QCOMPARE(outcome.log, saved ? Log{} : refused);
    QCOMPARE(outcome.modified, !saved);
    if (saved)
        expected.bytes = text;
    QCOMPARE(stateOf(file), expected);
    QCOMPARE(entriesOf(folder), QStringList{"doc.txt"});
    QCOMPARE(entriesOf(onDisk), QStringList{});
    QCOMPARE(entriesOf(runtime + "/tmp"), QStringList{});
    // The state folder's backup folder was made for the save and goes with it.
    QCOMPARE(entriesOf(state), QStringList{});
}

void TstDurableSave::stateFolderBackup() {
    // A backup in the state folder, kept by a save whose old text could not be put back:
    // named after the file's full path, private, and told of by name.
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    const QString folder = freshFolder(QFileInfo(dir_.path()).canonicalFilePath(), "kept-");
    const Mount disk("none", folder, "tmpfs", 0, "size=64k");
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString file = folder + "/dopis 1%.txt";
    const std::string old = lines(36000, 'o');
    writeBytes(file, old);
    const QString runtime = freshFolder(dir_.path(), "runtime-");
    const QString state = freshFolder(dir_.path(), "state-") + "/state";
    const ScopedEnv xdg("XDG_RUNTIME_DIR", encoded(runtime));
    const ScopedEnv tmp("TMPDIR", encoded(runtime));
    const ScopedEnv stateHome("XDG_STATE_HOME", encoded(state));
    // The write of the text fails after its first bytes, and so does the write back.
    // The backup is one write; the text's first write goes through, then every write fails,
    // the one that would put the old text back too.
    seam::failFrom(Op::Write, 3, Fault::DeviceError);

    const Outcome outcome = save(file.toStdString(), lines(36000, 'n'));

    const QString backups = state + "/velorn-editor";
    const QStringList left = entriesOf(backups);
    QCOMPARE(left.size(), 1);
    std::string escaped = folder.toStdString() + "/dopis 1%.txt";
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] == '%')
            escaped.replace(at, 1, "%25");
        else if (escaped[at] == '/')
            escaped.replace(at, 1, "%2F");
        else
            continue;
        at += 2;
    }
    QVERIFY2(left[0].startsWith(QString::fromStdString(escaped) + ".velorn-backup-"),
             qPrintable(left[0]));
    const QString backup = backups + "/" + left[0];
    QCOMPARE(readBytes(backup), old);
    QCOMPARE(stateOf(backup).mode & 07777, mode_t(0600));
    struct stat folderInfo {};
    QCOMPARE(::stat(encoded(backups).constData(), &folderInfo), 0);
    QCOMPARE(folderInfo.st_mode & 07777, mode_t(0700));
    QCOMPARE(outcome.log, (Log{SavingFailed, ClosingFailed,
                               "error: " + expected_text::BackupKeptIn + backup.toStdString()}));
    QVERIFY(outcome.modified);
}

void TstDurableSave::danglingLink_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<QString>("leadsTo"); // relative to the test's folder
    QTest::addColumn<bool>("saved");
    QTest::newRow("Save") << false << "links/doc.txt" << true;
    QTest::newRow("Save As") << true << "links/doc.txt" << true;
    QTest::newRow("Save, into another folder") << false << "other/doc.txt" << true;
    QTest::newRow("Save, into a folder that is missing") << false << "missing/doc.txt" << false;
    QTest::newRow("Save As, into a folder that is missing") << true << "missing/doc.txt" << false;
}

void TstDurableSave::danglingLink() {
    QFETCH(bool, saveAs);
    QFETCH(QString, leadsTo);
    QFETCH(bool, saved);
    const QString root = freshFolder(dir_.path(), "dangling");
    QVERIFY(QDir().mkpath(root + "/links") && QDir().mkpath(root + "/other"));
    const QString link = root + "/links/link.txt";
    const QString target = root + "/" + leadsTo;
    QVERIFY(QFile::link(target, link));
    const FileState linkBefore = stateOf(link);
    const std::string text = "nové\r\n";

    const Outcome outcome =
        saveAs ? ::saveAs(link.toStdString(), text) : save(link.toStdString(), text);

    QCOMPARE(stateOf(link), linkBefore); // still the same link
    if (saved) {
        QCOMPARE(outcome.log, Log{});
        QCOMPARE(readBytes(target), text);
    } else {
        QCOMPARE(outcome.log, saveAs ? Log{SavingFailed} : ThreeFailures);
        QVERIFY(!stateOf(target).exists);
    }
    QStringList expected{"link.txt"};
    if (saved && target.startsWith(root + "/links/"))
        expected.prepend("doc.txt");
    QCOMPARE(entriesOf(root + "/links"), expected);
}

void TstDurableSave::danglingLinkAsAnotherUser() {
    // A link in a folder open to all, leading into a folder only root may write: the
    // file cannot be created, so the save fails and the link stays.
    const QByteArray childFolder = qgetenv("VELORN_LINK_FOLDER");
    if (!childFolder.isEmpty()) {
        const QString link = QFile::decodeName(childFolder) + "/link.txt";
        const Outcome outcome = save(link.toStdString(), "nové\r\n");
        QCOMPARE(outcome.log, ThreeFailures);
        QVERIFY(outcome.modified);
        return;
    }
    if (geteuid() != 0)
        QSKIP("needs root to run the save as another user");
    QTemporaryDir outer(QDir::tempPath() + "/velorn-links-XXXXXX");
    QCOMPARE(::chmod(encoded(outer.path()).constData(), 0755), 0);
    const QString open = outer.path() + "/open";
    const QString closed = outer.path() + "/closed";
    QVERIFY(QDir().mkpath(open) && QDir().mkpath(closed));
    QCOMPARE(::chmod(encoded(open).constData(), 0777), 0);
    QCOMPARE(::chmod(encoded(closed).constData(), 0755), 0);
    const QString link = open + "/link.txt";
    QVERIFY(QFile::link(closed + "/doc.txt", link));
    const FileState before = stateOf(link);
    const QString runtime = outer.path() + "/runtime";
    QVERIFY(QDir().mkpath(runtime));
    QCOMPARE(::chown(encoded(runtime).constData(), Nobody, Nobody), 0);
    QCOMPARE(::chmod(encoded(runtime).constData(), 0700), 0);
    int exitCode = -1;
    const auto output =
        runChild("danglingLinkAsAnotherUser",
                 {"VELORN_LINK_FOLDER=" + open, "TMPDIR=" + open, "XDG_RUNTIME_DIR=" + runtime},
                 Nobody, &exitCode);
    if (!output)
        QSKIP("the test binary cannot be run as another user here");
    QVERIFY2(exitCode == 0, output->constData());
    QCOMPARE(stateOf(link), before);
    QCOMPARE(entriesOf(open), QStringList{"link.txt"});
    QCOMPARE(entriesOf(closed), QStringList{});
}

void TstDurableSave::protectedLinks() {
    // As on a desktop: a link in a shared sticky folder, owned by someone else, is not
    // followed. The save fails there and creates nothing.
    const ProtectedSymlinks protection;
    if (!protection.on())
        QSKIP("fs.protected_symlinks cannot be set here (it needs root)");
    QTemporaryDir outer(QDir::tempPath() + "/velorn-protected-XXXXXX");
    const QString shared = outer.path() + "/shared";
    const QString target = outer.path() + "/target";
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(target));
    QCOMPARE(::chmod(encoded(shared).constData(), 01777), 0);
    const QString link = shared + "/link.txt";
    QVERIFY(QFile::link(target + "/doc.txt", link));
    QCOMPARE(::lchown(encoded(link).constData(), Nobody, Nobody), 0);
    const FileState before = stateOf(link);

    const Outcome outcome = save(link.toStdString(), "nové\r\n");

    QCOMPARE(outcome.log, ThreeFailures);
    QCOMPARE(stateOf(link), before);
    QCOMPARE(entriesOf(shared), QStringList{"link.txt"});
    QCOMPARE(entriesOf(target), QStringList{});
}

void TstDurableSave::swappedForLinkInStickyFolder() {
    // Root edits another user's file in a shared sticky folder; that user swaps it for a
    // link to root's private file. The system would not follow that link for root, and
    // neither does the save: the private file stays as it was, and the failure shows.
    const ProtectedSymlinks protection;
    if (!protection.on())
        QSKIP("fs.protected_symlinks cannot be set here (it needs root)");
    QTemporaryDir outer(QDir::tempPath() + "/velorn-swap-XXXXXX");
    QCOMPARE(::chmod(encoded(outer.path()).constData(), 0755), 0);
    const QString shared = outer.path() + "/shared";
    const QString secret = outer.path() + "/secret";
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(secret));
    QCOMPARE(::chmod(encoded(shared).constData(), 01777), 0);
    QCOMPARE(::chmod(encoded(secret).constData(), 0700), 0);
    const QString privateFile = secret + "/tajne.txt";
    writeBytes(privateFile, "tajné\r\n");
    QCOMPARE(::chmod(encoded(privateFile).constData(), 0600), 0);
    const QString document = shared + "/poznamky.txt";
    writeBytes(document, "poznámky\r\n");
    QCOMPARE(::chown(encoded(document).constData(), Nobody, Nobody), 0);
    QCOMPARE(::chmod(encoded(document).constData(), 0666), 0);
    // The other user's swap, after the document was opened.
    if (!run("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "ln", "-sfn",
                         privateFile, document}))
        QSKIP("cannot act as another user here");
    QVERIFY(QFileInfo(document).isSymLink());
    const FileState privateBefore = stateOf(privateFile);
    const FileState linkBefore = stateOf(document);

    const Outcome outcome = save(document.toStdString(), "text z editoru\r\n");

    QCOMPARE(outcome.log, ThreeFailures);
    QVERIFY(outcome.modified);
    QCOMPARE(stateOf(privateFile), privateBefore);
    QCOMPARE(stateOf(document), linkBefore);
    QCOMPARE(entriesOf(shared), QStringList{"poznamky.txt"});
    QCOMPARE(entriesOf(secret), QStringList{"tajne.txt"});
}

void TstDurableSave::copyOnWriteDisk_data() {
    // A file with a second link, so saved in place, on a btrfs that writes every
    // overwritten block anew: without room for the whole new text the save is refused
    // before a byte changes.
    QTest::addColumn<qint64>("leftFree");
    QTest::addColumn<bool>("saved");
    QTest::newRow("8 MB free for 20 MB") << qint64(8) << false;
    QTest::newRow("room for the backup and all of the text") << qint64(-1) << true;
}

void TstDurableSave::copyOnWriteDisk() {
    QFETCH(qint64, leftFree);
    QFETCH(bool, saved);
    const QString root = freshFolder(dir_.path(), "btrfs");
    const LoopBtrfs disk(root + "/disk.img", root + "/mnt", qint64(256) << 20);
    if (!disk.mounted())
        QSKIP("cannot make and mount a btrfs here (needs root, btrfs-progs and loop devices)");
    const QString folder = root + "/mnt";
    const QString file = folder + "/doc20.txt";
    const std::string old = lines(20'000'000, 'o');
    writeBytes(file, old);
    QCOMPARE(::link(encoded(file).constData(), encoded(folder + "/link.txt").constData()), 0);
    QVERIFY(run("sync", {}));
    if (leftFree >= 0) {
        struct statvfs room {};
        QCOMPARE(::statvfs(encoded(folder).constData(), &room), 0);
        const qint64 available = qint64(room.f_bavail) * qint64(room.f_frsize);
        QVERIFY(available > (leftFree << 20));
        QVERIFY(run("fallocate",
                    {"-l", QString::number(available - (leftFree << 20)), folder + "/filler"}));
        QVERIFY(run("sync", {}));
    }
    const QString onDisk = freshFolder(dir_.path(), "btrfs-tmp");
    const ScopedEnv tmp("TMPDIR", encoded(onDisk));
    const QStringList entries = entriesOf(folder);
    FileState expected = stateOf(file);
    const std::string text = lines(20'000'000, 'n');

    const Outcome outcome = save(file.toStdString(), text);

    QCOMPARE(outcome.log, saved ? Log{} : ThreeFailures);
    QCOMPARE(outcome.modified, !saved);
    if (saved)
        expected.bytes = text;
    QCOMPARE(stateOf(file), expected);
    QCOMPARE(entriesOf(folder), entries);
    QCOMPARE(entriesOf(onDisk), QStringList{});
}

void TstDurableSave::defaultAcl_data() {
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("a copy") << false;
    QTest::newRow("in place") << true;
}

void TstDurableSave::defaultAcl() {
    // A private file in a folder whose default ACL lets another user in: the save
    // leaves the file as private as it was.
    QFETCH(bool, hardLinked);
    const QString folder = dir_.path() + QStringLiteral("/acl%1").arg(hardLinked);
    QVERIFY(QDir().mkpath(folder));
    if (!run("setfacl", {"-d", "-m", "u:nobody:rw", folder}))
        QSKIP("setfacl is missing or the file system has no ACLs");
    const QString file = folder + "/doc.txt";
    writeBytes(file, "soukromé\r\n");
    QVERIFY(run("setfacl", {"-b", file}));
    QCOMPARE(::chmod(encoded(file).constData(), 0640), 0);
    if (hardLinked)
        QCOMPARE(::link(encoded(file).constData(), encoded(folder + "/link.txt").constData()), 0);
    FileState expected = stateOf(file);
    QVERIFY(expected.attributes.empty());
    const std::string text = "nové soukromé\r\n";
    expected.bytes = text;

    QCOMPARE(save(file.toStdString(), text).log, Log{});

    FileState after = stateOf(file);
    if (!hardLinked)
        after.inode = expected.inode;
    QCOMPARE(after, expected);
    QCOMPARE(entriesOf(folder).size(), hardLinked ? 2 : 1);
}

void TstDurableSave::lookUpFailureIsNoNewFile() {
    // A name that cannot be looked up is no new file: a link that leads to itself is
    // refused, not replaced.
    const QString folder = dir_.path() + "/loop";
    QVERIFY(QDir().mkpath(folder));
    const QString link = folder + "/doc.txt";
    QVERIFY(QFile::link(link, link));
    const FileState before = stateOf(link);
    QCOMPARE(save(link.toStdString(), "nové\r\n").log, ThreeFailures);
    QCOMPARE(stateOf(link), before);
    QCOMPARE(entriesOf(folder), QStringList{"doc.txt"});
}

void TstDurableSave::durableOrder_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("Save") << false << false;
    QTest::newRow("Save As, a new name") << true << false;
    QTest::newRow("Save in place") << false << true;
}

void TstDurableSave::durableOrder() {
    QFETCH(bool, saveAs);
    QFETCH(bool, hardLinked);
    const QString folder = freshFolder(QFileInfo(dir_.path()).canonicalFilePath(), "order");
    const std::string file = (folder + "/doc.txt").toStdString();
    if (!saveAs)
        writeBytes(QString::fromStdString(file), lines(5000, 'o'));
    if (hardLinked)
        QCOMPARE(::link(file.c_str(), (folder + "/link.txt").toStdString().c_str()), 0);
    seam::startLog();
    const Outcome outcome = saveAs ? ::saveAs(file, lines(6000, 'n')) : save(file, "nové\r\n");
    const auto log = seam::log();
    QCOMPARE(outcome.log, Log{});

    // The calls that decide what a power cut leaves, in their order.
    const std::string prefix = folder.toStdString() + "/";
    const QStringList steps = testing_support::durableSteps(log, [&](const std::string& name) {
        const std::string local = name.starts_with(prefix) ? name.substr(prefix.size()) : name;
        return local.find("velorn-copy-") != std::string::npos     ? QString("copy")
               : local.find("velorn-backup-") != std::string::npos ? QString("backup")
               : local == "doc.txt"                                ? QString("file")
               : name == folder.toStdString()                      ? QString("folder")
                                                                   : QString("other");
    });
    const QStringList expected =
        hardLinked ? QStringList{"write backup", "sync backup", "name backup", "sync folder",
                                 "write file",   "cut file",    "sync file",   "unlink backup"}
                   : QStringList{"write copy", "sync copy", "rename to file", "sync folder"};
    QCOMPARE(steps, expected);
}

void TstDurableSave::folderSyncFails_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("Save") << false;
    QTest::newRow("Save As") << true;
}

void TstDurableSave::folderSyncFails() {
    // The rename done, the folder will not sync: the save is not known to last, so it
    // counts as failed and the document stays modified.
    QFETCH(bool, saveAs);
    const QString file = freshFolder(dir_.path(), "folder-sync") + "/doc.txt";
    if (!saveAs)
        writeBytes(file, "staré\r\n");
    seam::failNth(Op::Sync, 2, Fault::DeviceError); // the copy's sync, then the folder's
    const std::string text = "nové\r\n";
    const Outcome outcome =
        saveAs ? ::saveAs(file.toStdString(), text) : save(file.toStdString(), text);
    QCOMPARE(outcome.log, saveAs ? Log{SavingFailed} : Log{ClosingFailed});
    QVERIFY(outcome.modified);
    QCOMPARE(readBytes(file), text);
}

void TstDurableSave::onlyEmptyStaleCopiesGo() {
    // A copy whose save crashed before a byte reached it goes with the next save. One that
    // holds text may be the only whole copy of a save a crash cut short, or a file of the
    // user's of a like name: it stays, as do one still held, a pipe, and a backup.
    const QString folder = dir_.path() + "/stale";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/doc.txt";
    writeBytes(file, "staré\r\n");
    writeBytes(folder + "/.velorn-copy-AbC123", "");
    writeBytes(folder + "/.velorn-copy-2024ab", "nový text, který pád přerušil");
    writeBytes(folder + "/.velorn-copy-Notes1", "moje poznámky");
    writeBytes(folder + "/.velorn-copy-XyZ789", "");
    writeBytes(folder + "/.doc.txt.velorn-backup-Qw3rty", "záloha");
    QCOMPARE(::mkfifo(encoded(folder + "/.velorn-copy-fifo01").constData(), 0600), 0);
    QVERIFY(QFile::link(folder + "/doc.txt", folder + "/.velorn-copy-link01"));
    QFile held(folder + "/.velorn-copy-XyZ789");
    QVERIFY(held.open(QIODevice::ReadOnly));
    QCOMPARE(velorn::sysfile::lockExclusive(held.handle()).code, 0);
    QStringList kept = entriesOf(folder);
    kept.removeOne(".velorn-copy-AbC123");

    QCOMPARE(save(file.toStdString(), "nové\r\n").log, Log{});

    QCOMPARE(entriesOf(folder), kept);
    QCOMPARE(readBytes(folder + "/.velorn-copy-Notes1"), std::string("moje poznámky"));
    QCOMPARE(readBytes(folder + "/.velorn-copy-2024ab"),
             std::string("nový text, který pád přerušil"));
    QCOMPARE(readBytes(folder + "/.doc.txt.velorn-backup-Qw3rty"), std::string("záloha"));
    QVERIFY(QFileInfo(folder + "/.velorn-copy-link01").isSymLink());
    QCOMPARE(readBytes(file), std::string("nové\r\n"));
}

void TstDurableSave::killedAnyMoment() {
    // A big file with a second link (so saved in place) saved by a child that is killed:
    // at seeded random moments, and at chosen calls through the seam.
    const QByteArray childFile = qgetenv("VELORN_CRASH_FILE");
    if (!childFile.isEmpty()) {
        const QList<QByteArray> kill = qgetenv("VELORN_CRASH_AT").split(':');
        if (kill.size() == 2)
            seam::killNth(Op(kill[0].toInt()), kill[1].toLong());
        TextFile file(QFile::decodeName(childFile).toStdString());
        const std::string text = readBytes(QFile::decodeName(qgetenv("VELORN_CRASH_TEXT")));
        file.createReplacing(static_cast<std::int64_t>(text.size()));
        file.writeBytes(text);
        file.raiseRecordedError();
        file.close();
        return;
    }
    const QString folder = dir_.path() + "/crash";
    QVERIFY(QDir().mkpath(folder));
    if (!run("setfacl", {"-d", "-m", "u:nobody:rw", folder}))
        qInfo("no ACLs here: the backup's privacy is checked without one");
    const QString file = folder + "/doc.txt";
    const QString link = folder + "/link.txt";
    const QString newText = dir_.path() + "/crash-new.txt";
    const std::string old = lines(6'000'000, 'o');
    const std::string text = lines(5'000'000, 'n');
    writeBytes(newText, text);
    // The child's own test folder goes to a temporary folder of its own.
    const QString childTemporary = dir_.path() + "/crash-tmp";
    QVERIFY(QDir().mkpath(childTemporary));
    const QStringList env{"VELORN_CRASH_FILE=" + file, "VELORN_CRASH_TEXT=" + newText,
                          "TMPDIR=" + childTemporary};

    const auto prepare = [&] {
        for (const auto& name : entriesOf(folder))
            QFile::remove(folder + "/" + name);
        writeBytes(file, old);
        return ::link(encoded(file).constData(), encoded(link).constData()) == 0;
    };
    // What a kill may leave: the old or the new text whole in the file, or the old one
    // whole in a private backup beside it. A backup under its name is always whole, so
    // that copying it back, as the README says, gives the old text.
    const auto check = [&](const QString& when) {
        const std::string now = readBytes(file);
        QVERIFY2(readBytes(link) == now, qPrintable(when));
        bool oldKept = now == old || now == text;
        for (const auto& name : entriesOf(folder)) {
            if (name == "doc.txt" || name == "link.txt")
                continue;
            QVERIFY2(name.startsWith(".doc.txt.velorn-backup-"), qPrintable(when + ": " + name));
            const FileState backup = stateOf(folder + "/" + name);
            QVERIFY2((backup.mode & 07777) == 0600, qPrintable(when));
            QVERIFY2(!backup.attributes.contains("system.posix_acl_access"), qPrintable(when));
            QVERIFY2(backup.bytes == old,
                     qPrintable(when + QStringLiteral(": a backup of %1 bytes under its name")
                                           .arg(backup.bytes.size())));
            oldKept = true;
        }
        QVERIFY2(oldKept, qPrintable(when + ": neither text is whole"));
    };

    // A run to the end, timed, tells how long a save takes here.
    QVERIFY(prepare());
    QElapsedTimer timer;
    timer.start();
    int exitCode = -1;
    const auto output = runChild("killedAnyMoment", env, 0, &exitCode);
    const qint64 whole = timer.elapsed();
    QVERIFY(output);
    QVERIFY2(exitCode == 0, output->constData());
    QCOMPARE(readBytes(file), text);
    QCOMPARE(entriesOf(folder), (QStringList{"doc.txt", "link.txt"}));

    // At every call of making the backup and around the narrow windows. The file is opened
    // (open 1), the backup made unnamed (open 2) and filled by 92 writes of 64 KiB, synced,
    // named and its folder synced; then the text goes in one write: the write of the text
    // and the one after it, the cut, the file's sync and close, and the backup's removal.
    const std::vector<std::pair<Op, long>> calls = {
        {Op::Open, 2}, {Op::Write, 1}, {Op::Write, 50}, {Op::Write, 92}, {Op::Sync, 1},
        {Op::Link, 1}, {Op::Sync, 2},  {Op::Write, 93}, {Op::Write, 94}, {Op::Truncate, 1},
        {Op::Sync, 3}, {Op::Close, 1}, {Op::Unlink, 1},
    };
    for (const auto& [operation, nth] : calls) {
        QVERIFY(prepare());
        runChild("killedAnyMoment",
                 env + QStringList{
                           QStringLiteral("VELORN_CRASH_AT=%1:%2").arg(int(operation)).arg(nth)});
        check(QStringLiteral("killed at call %1 of kind %2").arg(nth).arg(int(operation)));
    }

    std::mt19937 random(15);
    std::uniform_int_distribution<qint64> moment(0, whole);
    for (int round = 0; round < 20; ++round) {
        QVERIFY(prepare());
        const qint64 at = moment(random);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& entry : env)
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"killedAnyMoment"});
        QVERIFY(child.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(at));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(60000));
        check(QStringLiteral("killed after %1 ms").arg(at));
    }
}

QTEST_MAIN(TstDurableSave)
#include "tst_durable_save.moc"
