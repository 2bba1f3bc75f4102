// The object names kept as handles, against the map's table of them: every name a window
// carries is listed there, every name listed there is carried by a window, and every
// handle's parents up to its window are named, so that the chain of names (the control's
// UI Automation id on Windows) is whole.

#include "tests/expected_dialogs.h"
#include "ui/about_window.h"
#include "ui/file_cipher_window.h"
#include "ui/go_to_line_window.h"
#include "ui/main_window.h"
#include "ui/splash_window.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

using namespace velorn;

namespace {

using WindowMaker = std::function<std::unique_ptr<QWidget>(Dialogs&)>;

// The handles in the first column of the table under "## Names" in the map: every name
// written in backquotes there.
QSet<QString> documentedHandles(QString& whyNot) {
    // QFINDTESTDATA gives an empty path when it finds no such file, hence the check before
    // opening.
    const QString path = QFINDTESTDATA("../docs/ARCHITECTURE.md");
    QFile map(path);
    if (path.isEmpty() || !map.open(QIODevice::ReadOnly)) {
        whyNot = QStringLiteral("docs/ARCHITECTURE.md cannot be read");
        return {};
    }
    const QStringList lines = QString::fromUtf8(map.readAll()).split(QLatin1Char('\n'));
    // The heading has to be the whole line to match; even a space after it would count as a
    // difference.
    const auto section = lines.indexOf(QStringLiteral("## Names"));
    if (section < 0) {
        whyNot = QStringLiteral("docs/ARCHITECTURE.md has no section \"## Names\"");
        return {};
    }
    static const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    QSet<QString> handles;
    // The next heading of the same level ends the section. One of a deeper level, "### ", does not
    // start with "## ", so tables below it are read too.
    for (qsizetype i = section + 1; i < lines.size() && !lines.at(i).startsWith(u"## "); ++i) {
        const QString& line = lines.at(i);
        if (!line.startsWith(u'|'))
            continue;
        // The line starts with a bar, so part 0 is empty and part 1 is the first cell. The row "|
        // `A`, `B` | text |" gives A and B; a row without backquotes there adds nothing.
        const QString firstCell = line.section(QLatin1Char('|'), 1, 1);
        for (const auto& match : quoted.globalMatch(firstCell))
            handles.insert(match.captured(1));
    }
    // Without this an empty table would let everyListedHandleIsCarried() pass, having nothing to
    // look for.
    if (handles.isEmpty())
        whyNot = QStringLiteral("the section \"## Names\" of docs/ARCHITECTURE.md has no table");
    return handles;
}

// Qt's own object names (`qt_scrollarea_viewport`, the main window's `_layout`) are not
// handles.
bool isQtsOwn(const QString& name) {
    // A child's handle must not begin this way: carriedHandles() would leave it out, and a listed
    // one would be reported as carried by no window.
    return name.startsWith(u"qt_") || name.startsWith(u'_');
}

// The object names that `window` and the objects below it carry.
QSet<QString> carriedHandles(const QObject& window) {
    // The window's own name goes in unfiltered. If it is empty it still counts, and as the table
    // cannot yield an empty name, everyHandleIsListed() fails for that window.
    QSet<QString> names{window.objectName()};
    const auto children = window.findChildren<QObject*>();
    for (const QObject* child : children) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !isQtsOwn(name))
            names.insert(name);
    }
    return names;
}

// Holds makers, not windows, so a window is built inside the test that asks for it. A new kind of
// window belongs here: without its entry its names go unchecked, and those listed for it alone
// look stale. The go to line window takes a count of lines and a line counted from 0 in place of
// the dialogs.
const std::vector<std::pair<const char*, WindowMaker>>& windows() {
    static const std::vector<std::pair<const char*, WindowMaker>> all{
        {"main window",
         [](Dialogs& dialogs) { return std::make_unique<MainWindow>(nullptr, dialogs); }},
        {"file cipher window",
         [](Dialogs& dialogs) { return std::make_unique<FileCipherWindow>(nullptr, dialogs); }},
        {"splash",
         [](Dialogs& dialogs) { return std::make_unique<SplashWindow>(nullptr, dialogs); }},
        {"about", [](Dialogs& dialogs) { return std::make_unique<AboutWindow>(nullptr, dialogs); }},
        {"go to line window",
         [](Dialogs&) { return std::make_unique<GoToLineWindow>(nullptr, 1, 0); }},
    };
    return all;
}

} // namespace

// Lets a maker be a column of test data.
Q_DECLARE_METATYPE(WindowMaker)

class TstHandles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyHandleIsListed_data();
    void everyHandleIsListed();
    void everyListedHandleIsCarried();

private:
    // Made anew for each test function and row. The windows built on its dialogs are locals of the
    // test, so they are gone before cleanup() drops it.
    std::unique_ptr<DeclaredDialogs> declared_;
};

void TstHandles::init() {
    // No window is shown: any box or dialog fails the test.
    declared_ = std::make_unique<DeclaredDialogs>();
}

void TstHandles::cleanup() {
    // The check needs the object, so it comes before the reset.
    declared_->check();
    declared_.reset();
}

void TstHandles::everyHandleIsListed_data() {
    QTest::addColumn<WindowMaker>("make");
    for (const auto& [name, make] : windows())
        QTest::newRow(name) << make;
}

// Gathers the faults of a window before failing, so one run names them together. Unlisted names
// are reported first; broken chains show once there are none.
void TstHandles::everyHandleIsListed() {
    QFETCH(WindowMaker, make);
    QString whyNot;
    const QSet<QString> listed = documentedHandles(whyNot);
    QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));

    const std::unique_ptr<QWidget> window = make(declared_->dialogs);
    QStringList unlisted;
    QStringList brokenChains;
    for (const QString& name : carriedHandles(*window)) {
        if (!listed.contains(name))
            unlisted << name;
    }
    const auto children = window->findChildren<QObject*>();
    for (const QObject* child : children) {
        if (child->objectName().isEmpty() || isQtsOwn(child->objectName()))
            continue;
        // Climbs from the handle to the window, whose own name carriedHandles() already covers. A
        // Button1 inside a nameless QWidget is reported as "Button1 (under an unnamed QWidget)".
        // The nearest nameless parent is enough, so the climb ends there. Parents with one of Qt's
        // own names count as named.
        for (const QObject* up = child->parent(); up && up != window.get(); up = up->parent()) {
            if (up->objectName().isEmpty()) {
                brokenChains << child->objectName() + QStringLiteral(" (under an unnamed ") +
                                    QString::fromLatin1(up->metaObject()->className()) +
                                    QLatin1Char(')');
                break;
            }
        }
    }
    // A QSet has no fixed order; sorting keeps the message the same from run to run.
    unlisted.sort();
    brokenChains.sort();
    QVERIFY2(unlisted.isEmpty(),
             qPrintable(QStringLiteral("not in the map's table of names: ") + unlisted.join(u' ')));
    QVERIFY2(brokenChains.isEmpty(),
             qPrintable(QStringLiteral("handles without a whole chain of names: ") +
                        brokenChains.join(QStringLiteral(", "))));
}

// Has no rows, since a listed name may belong to any of the windows: each takes its names out of
// the set, and what remains after the last is carried by none. A name shared by several windows
// does no harm.
void TstHandles::everyListedHandleIsCarried() {
    QString whyNot;
    QSet<QString> listed = documentedHandles(whyNot);
    QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));
    for (const auto& [name, make] : windows()) {
        const std::unique_ptr<QWidget> window = make(declared_->dialogs);
        listed.subtract(carriedHandles(*window));
    }
    QStringList stale = listed.values();
    stale.sort();
    QVERIFY2(stale.isEmpty(),
             qPrintable(QStringLiteral("listed, but no window carries them: ") + stale.join(u' ')));
}

QTEST_MAIN(TstHandles)
#include "tst_handles.moc"
