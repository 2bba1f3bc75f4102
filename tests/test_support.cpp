/*
 * Supplies the tests with scripted doubles for the program's messages, file dialog, gauge and
 * event loop turns, and with helpers for bytes, file state and memory groups. The doubles take
 * their answers from queues in order and keep a record of what was asked or shown, which the test
 * compares afterwards. The cipher helpers compute expected results apart from the code under test,
 * sharing only its key. The memory group builds a limited control group for a child process and
 * removes it when destroyed.
 */
#include "tests/test_support.h"

#include "cipher/cipher_key.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace testing_support {

ScriptedMessages::~ScriptedMessages() {
    // Outside a test function there is no test to fail: the fixtures call verifyAllUsed()
    // in their cleanup().
    if (QTest::currentTestFunction())
        verifyAllUsed();
}

// The queue is emptied before the check, so a second call, from cleanup() and then the destructor,
// does not report the same leftovers again. A test that has already failed gets no further
// failure, since it may simply have stopped before its questions came.
void ScriptedMessages::verifyAllUsed() {
    const std::size_t left = answers_.size();
    answers_.clear();
    if (left == 0 || QTest::currentTestFailed())
        return;
    QTest::qFail(qPrintable(QStringLiteral("%1 scripted answer(s) never asked for").arg(left)),
                 __FILE__, __LINE__);
}

// qFail records the failure but returns, so the callers still have to give an answer: No from
// askYesNo, Cancel from askYesNoCancel.
void ScriptedMessages::unscripted(const std::string& question) {
    unexpectedQuestion = true;
    QTest::qFail(
        qPrintable(
            QStringLiteral("no answer scripted for \"%1\"").arg(QString::fromStdString(question))),
        __FILE__, __LINE__);
}

void ScriptedMessages::showError(const std::string& text) {
    log.push_back("error: " + text);
}

bool ScriptedMessages::askYesNo(const std::string& text) {
    log.push_back("ask: " + text);
    // The hook runs after the question is logged and before its answer is taken, so a test can
    // change things while the question is still open.
    if (whileAsking)
        whileAsking(text);
    if (answers_.empty()) {
        unscripted(text);
        return false;
    }
    if (answers_.front() == velorn::Answer::Cancel) {
        // Taken, so that it is reported once.
        answers_.pop_front();
        unexpectedQuestion = true;
        QTest::qFail(qPrintable(QStringLiteral("Cancel scripted for \"%1\", which has none")
                                    .arg(QString::fromStdString(text))),
                     __FILE__, __LINE__);
        return false;
    }
    const bool yes = answers_.front() == velorn::Answer::Yes;
    answers_.pop_front();
    return yes;
}

velorn::Answer ScriptedMessages::askYesNoCancel(const std::string& text) {
    log.push_back("ask or cancel: " + text);
    if (whileAsking)
        whileAsking(text);
    if (answers_.empty()) {
        unscripted(text);
        return velorn::Answer::Cancel;
    }
    const velorn::Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ScriptedMessages::showMessage(const std::string& text) {
    log.push_back("note: " + text);
}

// The raw value is kept beside the clamped one: 250 is stored in given as 250 and sets position to
// 100, while -3 sets it to 0. Clamping comes before the cast, so a huge value cannot wrap when
// narrowed to int.
void RecordingGauge::setProgress(std::int64_t percent) {
    given.push_back(percent);
    position = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

// The turn is counted before the comparison, so the action already sees itself included in turns,
// and it runs only at the exact count.
void CountingTurn::turn() {
    ++turns;
    if (action && turns == actionAt)
        action();
}

// An empty optional plays a cancelled dialog and leaves the earlier name in place. An exhausted
// queue looks like a cancel to the caller too, but is counted in unexpected for the test to check.
bool ScriptedFileDialog::execute() {
    ++executed;
    if (answers.empty()) {
        ++unexpected;
        return false;
    }
    const std::optional<std::string> answer = answers.front();
    answers.pop_front();
    if (!answer)
        return false;
    name_ = *answer;
    return true;
}

// Encrypting subtracts the key and decrypting adds it, both modulo 256. Adding 256 first keeps the
// remainder from going negative: with a key of 3, byte 1 becomes (1 - 3 + 256) % 256 = 254, and
// 254 goes back to 257 % 256 = 1. The cast to unsigned char does the same for bytes above 127.
std::string shifted(std::string bytes, bool encrypt) {
    const int key = velorn::CipherKey;
    for (char& c : bytes) {
        const int b = static_cast<unsigned char>(c);
        c = static_cast<char>((encrypt ? b - key + 256 : b + key) % 256);
    }
    return bytes;
}

// Each line is shifted by itself and its CR LF stays plain. A last line without a line end gains
// one: "ab\r\ncd" gives the shifted "ab" and "cd", each followed by CR LF. A text that already
// ends in CR LF gains nothing, and an empty text stays empty. A lone CR or LF is shifted like any
// other byte.
std::string shiftedLines(const std::string& text, bool encrypt) {
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        const auto line = text.substr(start, end == std::string::npos ? end : end - start);
        result += shifted(line, encrypt) + "\r\n";
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return result;
}

QStringList toQt(const std::vector<std::string>& log) {
    QStringList list;
    for (const std::string& text : log)
        list << QString::fromStdString(text);
    return list;
}

// qFatal ends the whole test program, so a missing file cannot pass for an empty one.
std::string readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return bytesOf(file.readAll());
}

void writeBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The size is passed explicitly so that zero bytes inside the data do not cut it short.
std::string bytesOf(const QByteArray& data) {
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// System brings in the descriptors of pipes, sockets and devices, which Files alone would leave
// out. Descriptors open on directories are not counted.
int openDescriptorCount() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()) - 3;
}

// lstat looks at the name itself and stat at what it leads to, so a dangling link comes back with
// symbolicLink set and exists false. The device, inode and times are those of the target.
FileSnapshot snapshot(const QString& path) {
    FileSnapshot file;
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    file.symbolicLink = ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return file;
    file.exists = true;
    // Only a regular file is read; opening a pipe, for one, could block the test.
    if (S_ISREG(info.st_mode))
        file.bytes = readBytes(path);
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.modified = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
    file.changed = info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec;
    return file;
}

// The calls with "l" read a link's own attributes, not its target's. The names come as one run of
// zero-terminated strings: for "user.a" and "user.b" the length is 14 and at goes 0, 7, 14. A
// failed listing returns -1, so the loop is skipped and the map is empty; a failed read of one
// value keeps its name with an empty value.
std::map<std::string, std::string> attributesOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    std::string names(4096, '\0');
    const ssize_t length = ::llistxattr(name.constData(), names.data(), names.size());
    std::map<std::string, std::string> result;
    for (ssize_t at = 0; at < length;) {
        const std::string key(names.c_str() + at);
        at += static_cast<ssize_t>(key.size()) + 1;
        std::string value(4096, '\0');
        const ssize_t got = ::lgetxattr(name.constData(), key.c_str(), value.data(), value.size());
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        result[key] = value;
    }
    return result;
}

// QCOMPARE prints this text when two snapshots differ, and frees it. The percent-encoded bytes
// must stay the last argument: they can hold sequences such as "%10", which a later arg() could
// take for a place marker.
char* toString(const FileSnapshot& file) {
    if (!file.exists)
        return QTest::toString(
            QStringLiteral("no file%1").arg(file.symbolicLink ? " (a link)" : ""));
    const QByteArray bytes = QByteArray::fromStdString(file.bytes);
    return QTest::toString(QStringLiteral("%1file %2:%3 mtime %4 ctime %5, %6 bytes \"%7\"")
                               .arg(file.symbolicLink ? "link to " : "")
                               .arg(file.device)
                               .arg(file.inode)
                               .arg(file.modified)
                               .arg(file.changed)
                               .arg(bytes.size())
                               .arg(QString::fromLatin1(bytes.left(40).toPercentEncoding(" "))));
}

namespace {

// QFile buffers the write, so a value the kernel refuses shows only at the flush.
bool writeFile(const QString& name, const QByteArray& text) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

} // namespace

// Every failure returns null with the reason in whyNot, so that the caller can report why there is
// no group. The limit is set on the parent group, and the child below it falls under that limit.
std::unique_ptr<MemoryGroup> MemoryGroup::make(std::int64_t limit, QString& whyNot) {
    QFile own(QStringLiteral("/proc/self/cgroup"));
    if (geteuid() != 0 || !own.open(QIODevice::ReadOnly)) {
        whyNot = QStringLiteral("needs root and /proc/self/cgroup to make memory groups");
        return nullptr;
    }
    QString base;
    QString limitFile;
    for (const QByteArray& line : own.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 3)
            continue;
        // A line reads "id:controllers:path", and the path may itself hold colons: "4:memory:/a:b"
        // splits into four parts, of which the last two are joined again to "/a:b".
        const QString at = QString::fromUtf8(parts.mid(2).join(':'));
        // The added commas make the name match whole within a list such as "cpu,memory". A version
        // 1 memory hierarchy wins whatever the order of the lines: it overwrites base, while the
        // version 2 line, whose controller list is empty, is taken only when base is still empty.
        if (("," + parts[1] + ",").contains(",memory,") &&
            QFile::exists("/sys/fs/cgroup/memory" + at + "/memory.limit_in_bytes")) {
            base = "/sys/fs/cgroup/memory" + at;
            limitFile = QStringLiteral("memory.limit_in_bytes");
        } else if (parts[1].isEmpty() && base.isEmpty() &&
                   QFile::exists("/sys/fs/cgroup" + at + "/memory.max")) {
            base = "/sys/fs/cgroup" + at;
            limitFile = QStringLiteral("memory.max");
        }
    }
    if (base.isEmpty()) {
        whyNot = QStringLiteral("no memory control group to make groups under");
        return nullptr;
    }
    // The process id keeps test programs that run side by side apart. It also means one group at a
    // time per process, since mkdir fails on an existing directory.
    const QString parent = base + QStringLiteral("/velorn-test-%1").arg(getpid());
    if (!QDir().mkdir(parent)) {
        whyNot = QStringLiteral("memory groups cannot be made here (a read-only or delegated "
                                "hierarchy)");
        return nullptr;
    }
    // The object exists before the child directory does, so each early return below removes
    // through the destructor what was made so far.
    std::unique_ptr<MemoryGroup> group(new MemoryGroup(parent, parent + "/app.scope"));
    // Version 2 hands the memory controller down only when asked.
    writeFile(base + "/cgroup.subtree_control", "+memory");
    // The results of these two writes are not used, as version 1 has no such file. Whether the
    // controller reached the child is told by the limit file looked for there below.
    writeFile(parent + "/cgroup.subtree_control", "+memory");
    if (!QDir().mkdir(group->child_) ||
        !writeFile(parent + "/" + limitFile, QByteArray::number(qint64(limit))) ||
        !QFile::exists(group->child_ + "/" + limitFile)) {
        whyNot = QStringLiteral("a limited memory group cannot be made here");
        return nullptr;
    }
    return group;
}

MemoryGroup::~MemoryGroup() {
    // Empty once the processes in it have ended.
    QDir().rmdir(child_);
    // The parent goes last, because a group that still has a child group cannot be removed.
    QDir().rmdir(parent_);
}

} // namespace testing_support
