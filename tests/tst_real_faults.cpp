// Failures made by the real system rather than the seam: files that are no regular
// files, a disk that fills midway, a source that root's override no longer lets us
// write, and files whose identity a save must keep (owner, group, mode, ACL, extended
// attributes, hard links) in a sticky folder, a shared group or on a full disk.
#include "cipher/file_cipher_job.h"
#include "tests/bound_save.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velorn;
using namespace testing_support;
using Log = std::vector<std::string>;

namespace {

// The prefixes match how the scripted messages record themselves, "error: " for a notice and "ask:
// " for a question, so a test compares a whole Log and thereby checks the order of the messages as
// well as their wording.
const std::string OpenIn = "error: " + expected_text::OpenIn;
const std::string SizeUnknown = "error: " + expected_text::SizeUnknown;
const std::string CloseMeasured = "error: " + expected_text::CloseMeasured;
const std::string WriteFailed = "error: " + expected_text::WriteOut;
const std::string CloseOut = "error: " + expected_text::CloseOut;
const std::string Ask = "ask: " + expected_text::EraseQuestion;
const std::string OpenOut = "error: " + expected_text::OpenOut;
const std::string OpeningFailed = "error: " + expected_text::Opening;
const std::string SavingFailed = "error: " + expected_text::Saving;
const std::string ClosingFailed = "error: " + expected_text::Closing;

// Ends the test binary when a step blocks, so that a regression fails instead of hanging.
class Watchdog {
public:
    // SIGALRM keeps its default action here, which ends the process. A process has a single alarm,
    // so a second Watchdog alive at the same time would replace the first one's time, and
    // whichever is destroyed first would cancel it.
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

// A listening Unix socket at `path`, closed with the object.
class SocketFile {
public:
    // The constructor cannot return a failure, so socket, bind and listen are joined into ok_, and
    // makeNode() turns a false ok() into a skipped row.
    explicit SocketFile(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The copy stops one byte short of the array, and the address was zeroed above, so the
        // name stays terminated by a zero byte whatever its length.
        std::memcpy(address.sun_path, name.constData(),
                    std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
        ok_ = fd_ >= 0 &&
              ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 1) == 0;
    }
    // Closing the descriptor does not remove the socket's name from the folder; that goes with the
    // temporary folder.
    ~SocketFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// What a save must keep, read once before and once after it. The inode tells a file written in
// place (same number) from one replaced by rename (a new number).
struct Stat {
    uid_t owner;
    gid_t group;
    mode_t mode;
    ino_t inode;
};

Stat statOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return {info.st_uid, info.st_gid, info.st_mode, info.st_ino};
}

// True only for a program that started, ended by itself within 10 seconds and returned 0. A
// missing tool and a file system that refuses the request thus look the same to the caller, which
// skips the row in both cases.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The document's Save of `text` to the bound file `name`; returns the messages shown.
Log saveDocument(const std::string& name, const std::string& text) {
    return saveToBoundFile(name, text).log;
}

// A small tmpfs mounted for one test and unmounted with it.
class SmallDisk {
public:
    // Mounting needs privileges, so a failure is only noted in mounted_ and the caller decides to
    // skip. The size limit is what makes writes fail with a genuinely full disk.
    explicit SmallDisk(const QString& path, const char* size = "size=64k")
        : path_(path) {
        QDir().mkpath(path);
        mounted_ = ::mount("none", QFile::encodeName(path).constData(), "tmpfs", 0, size) == 0;
    }
    // A mount with open files on it is busy and cannot be unmounted, so whatever holds such files
    // must be declared after the SmallDisk and is then destroyed before it.
    ~SmallDisk() {
        if (mounted_)
            ::umount(QFile::encodeName(path_).constData());
    }
    bool mounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};

// Each line takes width + 2 bytes because of its CR LF, and its letter changes from line to line:
// lines(2, 3) is "aaa", CR LF, "bbb", CR LF. The sizes the disk tests rely on are count * (width +
// 2).
std::string lines(int count, int width) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text +=
            std::string(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

// Runs one job and flattens its outcome into a Log. An Error that escapes the job becomes a last
// entry "report", so a test sees whether it came after the messages; its wording goes to `report`
// when the caller passes one. The flag belongs to the caller, who examines it after the job.
Log runFileJob(const std::string& source, const std::string& target, velorn::ErrorFlag& flag,
               ScriptedMessages& messages, std::string* report = nullptr) {
    RecordingGauge gauge;
    CountingTurn turn;
    try {
        velorn::cipherFile(true, source, target, flag, {gauge, messages, turn});
    } catch (const velorn::Error& error) {
        if (report)
            *report = error.what();
        messages.log.push_back("report");
    }
    return messages.log;
}

// Tells the child process from its parent by the variable the parent sets, not by looking at the
// capabilities themselves.
bool runningWithoutOverride() {
    // Root with CAP_DAC_OVERRIDE may write a file of mode 0444; without it, not.
    return qEnvironmentVariableIsSet("VELORN_NO_DAC_OVERRIDE");
}

// What stands at a name that is no regular file; makeNode() makes it in a folder.
enum class Node { Directory, Pipe, PipeWithReader, Socket, DevZero, DevUrandom, DevNull };

// Keeps what a node needs alive (a reader of a pipe, a listening socket) for one test.
struct NodeHolder {
    std::unique_ptr<SocketFile> socket;
    int reader = -1;
    ~NodeHolder() {
        if (reader >= 0)
            ::close(reader);
    }
};

// Returns an empty name when the node cannot be made, which the callers take as a reason to skip.
// The device rows return the system's own names and leave `dir` and `holder` alone.
QString makeNode(Node node, const QString& dir, NodeHolder& holder) {
    // The rows of all tests share one temporary folder, so a running number keeps a later row from
    // meeting the node of an earlier one.
    static int serial = 0;
    const QString path = dir + "/node" + QString::number(++serial);
    const QByteArray name = QFile::encodeName(path);
    switch (node) {
    case Node::Directory:
        QDir().mkpath(path);
        return path;
    case Node::Pipe:
    case Node::PipeWithReader:
        if (::mkfifo(name.constData(), 0666) != 0)
            return {};
        // Without O_NONBLOCK, opening a pipe for reading would wait for a writer and the test
        // would hang here, before any Watchdog is started.
        if (node == Node::PipeWithReader)
            holder.reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        return path;
    case Node::Socket:
        holder.socket = std::make_unique<SocketFile>(path);
        return holder.socket->ok() ? path : QString();
    case Node::DevZero:
        return "/dev/zero";
    case Node::DevUrandom:
        return "/dev/urandom";
    case Node::DevNull:
        return "/dev/null";
    }
    return {};
}

// How a file to be saved is set up before the save, and what the save must keep.
enum class Kept { ModeAndAttribute, Acl, SecondGroup, HardLink, SymbolicLink, InodeFlags };

// The inode flags chattr sets (FS_IOC_GETFLAGS); -1 where they cannot be read.
long inodeFlagsOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    long flags = 0;
    // The result is held in a variable so that the descriptor can be closed on both paths before
    // returning. Where the flags cannot be read the answer is -1 before and after a save, and
    // comparing the two still holds.
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return read ? flags : -1;
}

} // namespace

// QTest stores the values of a data column in a QVariant, which needs these types registered. The
// macro has to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Node)
Q_DECLARE_METATYPE(Kept)
Q_DECLARE_METATYPE(Log)

class TstRealFaults : public QObject {
    Q_OBJECT

private slots:
    void sourceThatIsNoRegularFile_data();
    void sourceThatIsNoRegularFile();
    void openThatIsNoRegularFile_data();
    void openThatIsNoRegularFile();
    void targetThatIsNoRegularFile_data();
    void targetThatIsNoRegularFile();
    void saveKeepsTheFile_data();
    void saveKeepsTheFile();
    void saveAnotherUsersFileInStickyFolder();
    void saveInPlaceOnFullDisk();
    void diskFillsMidway_data();
    void diskFillsMidway();
    void editorJobOnFullDisk_data();
    void editorJobOnFullDisk();
    void readOnlySourceWithoutOverride();

private:
    // One folder for the whole run, shared by all tests and rows, so each test uses names of its
    // own inside it. It is removed with the test object.
    QTemporaryDir dir_;
};

void TstRealFaults::sourceThatIsNoRegularFile_data() {
    QTest::addColumn<Node>("node");
    QTest::addColumn<Log>("expected");
    // Measuring needs write access, which a directory and a pipe refuse; a device opens
    // for measuring but not for reading. The job then ends at its first end-of-input test.
    const Log refusedWhole{OpenIn, SizeUnknown, CloseMeasured, OpenIn, "report"};
    QTest::newRow("directory") << Node::Directory << refusedWhole;
    QTest::newRow("named pipe") << Node::Pipe << refusedWhole;
    QTest::newRow("named pipe with a writer") << Node::PipeWithReader << refusedWhole;
    QTest::newRow("/dev/zero") << Node::DevZero << Log{OpenIn, "report"};
    QTest::newRow("/dev/urandom") << Node::DevUrandom << Log{OpenIn, "report"};
}

void TstRealFaults::sourceThatIsNoRegularFile() {
    QFETCH(Node, node);
    QFETCH(Log, expected);
    NodeHolder holder;
    const QString source = makeNode(node, dir_.path(), holder);
    if (source.isEmpty())
        QSKIP("cannot make this kind of file here");
    const QString target = dir_.path() + "/out";
    ScriptedMessages messages;
    velorn::ErrorFlag flag;
    std::string report;
    // Counted after makeNode(), so that a pipe's reader held by the test is part of the baseline
    // and only a descriptor leaked by the job makes a difference.
    const int descriptors = openDescriptorCount();
    const Watchdog watchdog(20);
    const Log log = runFileJob(source.toStdString(), target.toStdString(), flag, messages, &report);
    QCOMPARE(log, expected);
    QCOMPARE(report, std::string("I/O error 104"));
    QVERIFY(!QFile::exists(target)); // no source, so no target emptied for nothing
    // The failure reaches the caller as an Error, and the flag must not report it a second time.
    QVERIFY(!flag.isSet());
    QCOMPARE(openDescriptorCount(), descriptors);
}

void TstRealFaults::openThatIsNoRegularFile_data() {
    QTest::addColumn<Node>("node");
    QTest::newRow("directory") << Node::Directory;
    QTest::newRow("named pipe") << Node::Pipe;
    QTest::newRow("named pipe with a writer") << Node::PipeWithReader;
    QTest::newRow("socket") << Node::Socket;
    QTest::newRow("/dev/zero") << Node::DevZero;
    QTest::newRow("/dev/urandom") << Node::DevUrandom;
    QTest::newRow("/dev/null") << Node::DevNull;
}

void TstRealFaults::openThatIsNoRegularFile() {
    QFETCH(Node, node);
    NodeHolder holder;
    const QString name = makeNode(node, dir_.path(), holder);
    if (name.isEmpty())
        QSKIP("cannot make this kind of file here");
    EditorFixture editor;
    // The editor starts from its activated state, and the text put in next serves as a witness: it
    // must survive a refused open.
    editor.session.activationReset();
    editor.memo.replaceText("předtím");
    editor.openDialog.answers.push_back(name.toStdString());
    std::string report;
    // Opening a pipe without a partner, or reading /dev/zero to its end, would not come back; the
    // alarm turns either into a failed run.
    const Watchdog watchdog(20);
    try {
        editor.session.openWithoutAsking();
    } catch (const velorn::Error& error) {
        report = error.what();
    }
    // The refusal must come before anything is changed: the Error names the file, the old text
    // stays, no file name is bound and no message has been shown besides.
    QCOMPARE(report, "Cannot open file " + name.toStdString());
    QCOMPARE(editor.memo.text(), std::string("předtím"));
    QVERIFY(!editor.session.hasFileName());
    QVERIFY(editor.messages.log.empty());
}

// A pipe with a reader would accept a plain open for writing, and is still expected to be refused
// like the pipe without one. /dev/null is the exception: it takes the output, so the job gets as
// far as its question.
void TstRealFaults::targetThatIsNoRegularFile_data() {
    QTest::addColumn<Node>("node");
    QTest::addColumn<bool>("createFails");
    QTest::newRow("named pipe without a reader") << Node::Pipe << true;
    QTest::newRow("named pipe with a reader") << Node::PipeWithReader << true;
    QTest::newRow("socket") << Node::Socket << true;
    QTest::newRow("/dev/null") << Node::DevNull << false;
}

void TstRealFaults::targetThatIsNoRegularFile() {
    QFETCH(Node, node);
    QFETCH(bool, createFails);
    NodeHolder holder;
    const QString target = makeNode(node, dir_.path(), holder);
    if (target.isEmpty())
        QSKIP("cannot make this kind of file here");
    const QString source = dir_.path() + "/source.txt";
    writeBytes(source, "řádek\r\n");
    ScriptedMessages messages;
    // An answer is queued only where the question is expected. Answering no keeps the source,
    // which the last check reads back.
    if (!createFails)
        messages.answer(false);
    velorn::ErrorFlag flag;
    const Watchdog watchdog(20);
    const Log log = runFileJob(source.toStdString(), target.toStdString(), flag, messages);
    // When the target cannot be opened, the log must hold no question: offering to erase the
    // source would lose the only copy of the text.
    if (createFails)
        QCOMPARE(log, (Log{OpenOut, WriteFailed, CloseOut}));
    else
        QCOMPARE(log, (Log{Ask}));
    QCOMPARE(readBytes(source), std::string("řádek\r\n"));
}

void TstRealFaults::saveKeepsTheFile_data() {
    QTest::addColumn<Kept>("kept");
    QTest::newRow("mode 0640 and an extended attribute") << Kept::ModeAndAttribute;
    QTest::newRow("an ACL for another user") << Kept::Acl;
    QTest::newRow("a group shared with others") << Kept::SecondGroup;
    QTest::newRow("a second hard link") << Kept::HardLink;
    QTest::newRow("a symbolic link to it") << Kept::SymbolicLink;
    QTest::newRow("inode flags: no dump, no atime, synchronous") << Kept::InodeFlags;
}

void TstRealFaults::saveKeepsTheFile() {
    QFETCH(Kept, kept);
    // All rows work in this same folder, so links made by one row are still there for the next.
    const QString folder = dir_.path() + "/kept";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/doc.txt";
    writeBytes(file, "staré\r\n");
    // Mode 0640 differs from what a newly created file gets under the usual umask of 022 (0644),
    // so a save that made a new file without copying the mode would be caught.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    QString saved = file; // the name the user saves to
    QString other;        // a second name that must show the new text too
    switch (kept) {
    case Kept::ModeAndAttribute:
        if (!run("setfattr", {"-n", "user.velorn", "-v", "zachovat", file}))
            QSKIP("setfattr is missing or the file system has no user attributes");
        break;
    case Kept::Acl:
        // Adding this entry also changes the mode: the mask becomes rw and shows in the group
        // bits, so 0640 reads as 0660. That is why the state to compare with is taken after the
        // switch.
        if (!run("setfacl", {"-m", "u:nobody:rw", file}))
            QSKIP("setfacl is missing or the file system has no ACLs");
        break;
    case Kept::SecondGroup:
        if (geteuid() != 0)
            QSKIP("giving a file to another group needs root");
        QVERIFY(run("chgrp", {"adm", file}));
        break;
    case Kept::HardLink:
        // The second name shows whether the save wrote into the existing inode; a rename would
        // leave link.txt with the old text.
        other = folder + "/link.txt";
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()),
                 0);
        break;
    case Kept::SymbolicLink:
        saved = folder + "/symlink.txt";
        QVERIFY(QFile::link(file, saved));
        break;
    case Kept::InodeFlags:
        if (!run("chattr", {"+d", "+A", "+S", file}))
            QSKIP("chattr is missing or the file system has no inode flags");
        // Makes sure chattr really took effect. Without it, comparing the flags before and after
        // could succeed on a file that had none.
        QVERIFY(inodeFlagsOf(file) & FS_NODUMP_FL);
        break;
    }
    const long flags = inodeFlagsOf(file);
    const Stat before = statOf(file);
    const auto attributes = attributesOf(file);
    // Listed just before the save instead of written out as a fixed list, since earlier rows leave
    // their links here. Hidden and system entries are included so that a leftover work file would
    // show.
    const auto entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);

    // 5007 bytes against the 8 of the old text, so the file has to grow.
    const std::string text = "nové\r\n" + std::string(5000, 'x');
    QCOMPARE(saveDocument(saved.toStdString(), text), Log{});

    QCOMPARE(readBytes(file), text);
    if (!other.isEmpty())
        QCOMPARE(readBytes(other), text);
    const Stat after = statOf(file);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, before.mode);
    // Only the hard link demands the same inode. The other rows may be saved by replacing the
    // file, which gives a new number but has to carry over everything else.
    if (kept == Kept::HardLink)
        QCOMPARE(after.inode, before.inode);
    QCOMPARE(attributesOf(file), attributes);
    QCOMPARE(inodeFlagsOf(file), flags);
    // A rename onto the link's own name would have put a regular file in its place and left
    // doc.txt with the old text.
    if (kept == Kept::SymbolicLink)
        QVERIFY(QFileInfo(saved).isSymLink());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), entries);
}

void TstRealFaults::saveAnotherUsersFileInStickyFolder() {
    // Another user's file that we may write, in a folder like /tmp: it cannot be
    // replaced by rename, so it is written in place and stays that user's file.
    const QByteArray sticky = qgetenv("VELORN_STICKY_FOLDER");
    if (!sticky.isEmpty()) {
        // The child, running as nobody.
        const QString file = QFile::decodeName(sticky) + "/doc.txt";
        const Stat before = statOf(file);
        const std::string text = "nové\r\n" + std::string(3000, 'y');
        QCOMPARE(saveDocument(file.toStdString(), text), Log{});
        QCOMPARE(readBytes(file), text);
        const Stat after = statOf(file);
        // The owner and the inode together prove that the file was written in place: a replacement
        // made by the child would belong to nobody and have a new number.
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.inode, before.inode);
        // Nothing left beside it, and no kept copy in the temporary folder (which also
        // holds this child's own test folder).
        QStringList left =
            QDir(QFile::decodeName(sticky))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // TMPDIR points at the sticky folder in the child, so its own QTemporaryDir lies there and
        // has to be taken off the list first.
        left.removeAll(QFileInfo(dir_.path()).fileName());
        QCOMPARE(left, QStringList{"doc.txt"});
        return;
    }
    if (geteuid() != 0)
        QSKIP("needs root to give the file to another user and run as a third one");
    // A sticky folder open to all, reachable by the child.
    QTemporaryDir outer(QDir::tempPath() + "/velorn-sticky-XXXXXX");
    QVERIFY(outer.isValid());
    // QTemporaryDir makes a folder only its owner may enter; 0755 lets the child pass through to
    // the shared folder.
    QCOMPARE(::chmod(QFile::encodeName(outer.path()).constData(), 0755), 0);
    const QString folder = outer.path() + "/shared";
    QVERIFY(QDir().mkpath(folder));
    // The mode is set by chmod because mkpath is subject to the umask. The sticky bit allows a
    // file to be renamed or removed only by its owner, the folder's owner or a privileged process.
    // Root owns the folder and user 1 the file, so the child, user 65534, is neither.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QString file = folder + "/doc.txt";
    writeBytes(file, "staré\r\n");
    const QByteArray name = QFile::encodeName(file);
    QCOMPARE(::chown(name.constData(), 1, 1), 0); // daemon's
    // Write permission for all is what leaves the child a way to save at all: it may change the
    // contents but not replace the name.
    QCOMPARE(::chmod(name.constData(), 0666), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELORN_STICKY_FOLDER", folder);
    // The child's temporary files go to the sticky folder too, so its check of what is left there
    // also covers them.
    env.insert("TMPDIR", folder);
    const QString runtime = outer.path() + "/runtime";
    QVERIFY(QDir().mkpath(runtime));
    // A runtime folder has to belong to its user with mode 0700. The one inherited from root would
    // be of no use to the child.
    QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    env.insert("XDG_RUNTIME_DIR", runtime);
    child.setProcessEnvironment(env);
    // Standard error is merged in because the search for a refused start below, and the text shown
    // on failure, both read one output.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups",
                 QCoreApplication::applicationFilePath(), "saveAnotherUsersFileInStickyFolder"});
    if (!child.waitForStarted())
        QSKIP("setpriv is not available here");
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // Only a failed start of the binary, for example from a build folder closed to others, is
    // skipped. Any other failure of the child fails this test.
    if (output.contains("Permission denied") && output.contains("execv"))
        QSKIP("the test binary cannot be run as another user here");
    QVERIFY2(child.exitCode() == 0, output.constData());
    // Looked at once more from the parent, independently of the child's own checks.
    QCOMPARE(statOf(file).owner, uid_t{1});
}

void TstRealFaults::saveInPlaceOnFullDisk() {
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    SmallDisk disk(dir_.path() + "/full");
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");
    // A second link keeps the save in place; the new text cannot fit on the disk.
    const QString file = dir_.path() + "/full/doc.txt";
    const QString link = dir_.path() + "/full/link.txt";
    // 100 lines of 80 bytes are 8000 bytes and fit on the 64 KiB disk. The new text is 1500 * 80 =
    // 120000 bytes, which would not fit even if the old one were gone.
    const std::string old = lines(100, 78);
    writeBytes(file, old);
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const Log log = saveDocument(file.toStdString(), lines(1500, 78));
    // Refused before a byte changed, as a file that cannot be written.
    QCOMPARE(log, (Log{OpeningFailed, SavingFailed, ClosingFailed}));
    QCOMPARE(readBytes(file), old);
    QCOMPARE(readBytes(link), old);
    // The listing proves that no partly written work file stays behind on the full disk.
    QCOMPARE(QDir(dir_.path() + "/full").entryList(QDir::Files | QDir::Hidden),
             (QStringList{"doc.txt", "link.txt"}));
}

void TstRealFaults::diskFillsMidway_data() {
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("lineWidth");
    QTest::addColumn<QStringList>("messages");
    // The buffers grow from 128 bytes: the first ten hold 130 944 bytes.
    QTest::newRow("the text ends with a full buffer: the close has nothing left to write")
        << 1364 << 94 << QStringList{QString::fromStdString(WriteFailed)};
    QTest::newRow("the close writes the rest, and fails too")
        << 2000 << 78
        << QStringList{QString::fromStdString(WriteFailed), QString::fromStdString(CloseOut)};
}

void TstRealFaults::diskFillsMidway() {
    QFETCH(int, lineCount);
    QFETCH(int, lineWidth);
    QFETCH(QStringList, messages);
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    // Both rows mount at the same path; the destructor unmounts at the end of a row, so the second
    // one starts with an empty disk.
    SmallDisk disk(dir_.path() + "/disk");
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString source = dir_.path() + "/big.txt";
    const std::string text = lines(lineCount, lineWidth); // 128 or 160 kB into 64 kB
    writeBytes(source, text);
    // No answer is queued, as no question may come: after a failed write the source is the only
    // complete text.
    ScriptedMessages scripted;
    velorn::ErrorFlag flag;
    const Log log = runFileJob(source.toStdString(), (dir_.path() + "/disk/out.txt").toStdString(),
                               flag, scripted);
    // The lines written after the disk filled each fail, with one message for them all;
    // no question, source kept.
    QCOMPARE(testing_support::toQt(log), messages);
    QVERIFY(!flag.isSet());
    QCOMPARE(readBytes(source), text);
}

void TstRealFaults::editorJobOnFullDisk_data() {
    // The places the work files may go, each a real file system: the runtime folder, the
    // temporary folder and the state folder, each with room or without.
    QTest::addColumn<bool>("roomInTemporary");
    QTest::addColumn<bool>("stateUsable");
    QTest::newRow("a 1 MiB runtime folder: the temporary folder takes the work files")
        << true << false;
    QTest::newRow("no room in memory: the state folder takes them") << false << true;
    QTest::newRow("no room anywhere: one message, the text kept") << false << false;
}

void TstRealFaults::editorJobOnFullDisk() {
    QFETCH(bool, roomInTemporary);
    QFETCH(bool, stateUsable);
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    static int serial = 0;
    // Each row gets a tree of its own, so that folders made by one do not change where the next
    // may put its files.
    const QString root = dir_.path() + "/job" + QString::number(++serial);
    SmallDisk runtime(root + "/runtime", "size=1m,mode=0700");
    SmallDisk temporary(root + "/tmp", "size=64k");
    if (!runtime.mounted() || !temporary.mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString onDisk = root + "/disk-tmp";
    QVERIFY(QDir().mkpath(onDisk));
    const QString stateRoot = root + "/state";
    QVERIFY(QDir().mkpath(stateRoot));
    writeBytes(stateRoot + "/file", "");
    // Where the state folder is to be unusable, its path leads through a regular file. Taking away
    // permissions would not do, because root passes over them, but no folder can be created below
    // a file.
    const QString state = stateUsable ? stateRoot + "/home" : stateRoot + "/file/home";
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("TMPDIR", QFile::encodeName(roomInTemporary ? onDisk : root + "/tmp"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    // Set up before the first check that can return early, since the variables belong to the whole
    // process and later tests would otherwise inherit these folders.
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", oldTmp);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("XDG_STATE_HOME", oldState);
    });

    EditorFixture editor;
    // 11000 lines of 62 bytes are 682000 bytes. One work file fits into the 1 MiB runtime folder
    // but two, 1364000 bytes, do not, so the job has to move on to another place.
    const std::string text = lines(11000, 60); // 700 kB: two work files need 1.4 MB
    editor.memo.replaceText(text);
    QVERIFY(editor.session.cipherText(true));

    // Room in either fallback is enough for a silent conversion. With neither, a single message is
    // expected and the text must come back unchanged.
    const bool converted = roomInTemporary || stateUsable;
    QCOMPARE(editor.messages.log, converted ? Log{} : Log{"error: " + expected_text::WorkSave});
    QCOMPARE(editor.memo.text(), converted ? shiftedLines(text, true) : text);
    QVERIFY(!editor.session.errorFlag());
    QVERIFY(!editor.memo.isHidden());
    // Nothing is left in any of the places.
    for (const QString& place : {root + "/runtime", root + "/tmp", onDisk})
        QVERIFY2(QDir(place).isEmpty(), qPrintable(place));
    // This must also hold in the row where the state folder takes the files: the subfolder goes,
    // not merely its contents.
    QVERIFY(!QFileInfo::exists(state + "/velorn-editor"));
}

void TstRealFaults::readOnlySourceWithoutOverride() {
    // As in the sticky folder test, the parent starts this same test again in a child and only
    // judges its exit code; the checks below the branch run in the child.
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
    // Read permission for all and write for none, so reading succeeds and only an open that asks
    // for write access fails.
    QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ScriptedMessages messages;
    messages.answer(false);
    velorn::ErrorFlag flag;
    const QString target = dir_.path() + "/out.txt";
    const Log log = runFileJob(source.toStdString(), target.toStdString(), flag, messages);
    // Measuring asks for write access and fails; the job still runs and asks.
    QCOMPARE(log, (Log{OpenIn, SizeUnknown, CloseMeasured, Ask}));
    // Thirteen bytes in and thirteen out: the conversion keeps the length, so equal sizes show
    // that the whole source was processed in spite of the unknown size.
    QCOMPARE(readBytes(target).size(), text.size());
    QCOMPARE(readBytes(source), text);
}

// A GUI application object is created, which the editor tests need. The generated main also
// accepts test names as arguments, and the two tests that restart themselves depend on that.
QTEST_MAIN(TstRealFaults)
#include "tst_real_faults.moc"
