#include "platform/event_loop_turn.h"
#include "platform/gauge.h"
#include "tests/desktop_support.h"
#include "tests/expected_dialogs.h"
#include "tests/expected_texts.h"
#include "tests/modal_answerer.h"
#include "tests/test_support.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"
#include "ui/edge_tool_bar.h"
#include "ui/file_cipher_window.h"
#include "ui/font_dialog.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSessionManager>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace velorn;
using testing_support::readBytes;
using testing_support::shifted;
using testing_support::shiftedLines;
using testing_support::writeBytes;

namespace {

QString qstr(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A main window whose boxes and dialogs the test declares, in order, with their answers.
// A window or dialog that nobody expected, or one that never came, fails the test.
struct Fixture {
    Fixture() = default;
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture() { declared.check(); }

    template <typename T> T* find(const char* name) const {
        return form.findChild<T*>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) const { return find<QAction>(name); }
    QToolButton* button(const char* name) const { return find<QToolButton>(name); }
    // Gives a command as the user does: a click on the toolbar button of that name, or
    // the menu item of that name.
    void command(const char* name) const {
        if (QToolButton* toolButton = button(name))
            toolButton->click();
        else
            action(name)->trigger();
    }
    MemoEdit* memo() const { return find<MemoEdit>("Memo1"); }
    QToolBar* toolBar() const { return find<QToolBar>("ToolBar1"); }
    QWidget* client() const { return form.centralWidget(); }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    // Shows the window and lets its start sequence run: the splash, closed here, then
    // the reset of the document.
    bool start() {
        answerer.expect(ModalAnswerer::closeWindow());
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return false;
        return QTest::qWaitFor([&] { return form.document().CloseAllowed; }, 5000);
    }

    // Types ASCII text into the memo, as the user does.
    void type(const char* text) {
        memo()->setFocus();
        QTest::keyClicks(memo(), QString::fromLatin1(text));
    }

    QTemporaryDir dir;
    DeclaredDialogs declared;
    ExpectedDialogs& dialogs = declared.dialogs;
    ModalAnswerer& answerer = declared.answerer;
    MainWindow form{nullptr, dialogs};
};

QString accessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Description) : QString();
}

// How the font dialog is left.
enum class FontDialogEnd { OkButton, CancelButton, EscapeKey, EnterInSize, EnterInFaces };

// Answers the font dialog: notes the font it starts with, then picks `font` and the
// colour at `colorIndex`, and leaves the dialog by `end`.
ModalAnswerer::Answer chooseFont(QFont* startedWith, const QFont& font, int colorIndex,
                                 FontDialogEnd end) {
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<FontColorDialog*>(window);
        if (!dialog) {
            window->close();
            return;
        }
        *startedWith = dialog->selectedFont();
        dialog->fontChooser()->setCurrentFont(font);
        dialog->colorChooser()->setCurrentIndex(colorIndex);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        switch (end) {
        case FontDialogEnd::OkButton:
            buttons->button(QDialogButtonBox::Ok)->click();
            break;
        case FontDialogEnd::CancelButton:
            buttons->button(QDialogButtonBox::Cancel)->click();
            break;
        case FontDialogEnd::EscapeKey:
            // In the list of faces, inside Qt's part of the dialog.
            QTest::keyClick(dialog->fontChooser()->findChild<QListView*>(), Qt::Key_Escape);
            break;
        case FontDialogEnd::EnterInFaces:
            QTest::keyClick(dialog->fontChooser()->findChild<QListView*>(), Qt::Key_Return);
            break;
        case FontDialogEnd::EnterInSize: {
            const auto edits = dialog->fontChooser()->findChildren<QLineEdit*>();
            for (QLineEdit* edit : edits) {
                if (edit->text() == QString::number(font.pointSize())) {
                    QTest::keyClick(edit, Qt::Key_Return);
                    break;
                }
            }
            break;
        }
        }
        if (dialog->isVisible()) // not left: fail rather than hang
            dialog->reject();
    };
}

// How a question is answered: a button by its caption, "Esc", or "close" for its close box.
ModalAnswerer::Answer answerBy(const QString& how) {
    if (how == QLatin1String("Esc"))
        return ModalAnswerer::key(Qt::Key_Escape);
    if (how == QLatin1String("close"))
        return ModalAnswerer::closeWindow();
    return ModalAnswerer::press(how);
}

// Answers Qt's save dialog with `name` in `folder`, as a user types it.
ModalAnswerer::Answer saveDialogChooses(const QString& folder, const QString& name) {
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) {
            QTest::qFail("the save dialog did not come", __FILE__, __LINE__);
            window->close();
            return;
        }
        // Qt would ask before an existing file is chosen; the program asks itself.
        QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        dialog->setDirectory(folder);
        dialog->selectFile(name);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as its button does
    };
}

// Watches a load from a file while it runs: the progress dialog as it shows and moves,
// and what the window lets the user do meanwhile. `during` runs once, early in the load.
// A turn of the event loop that first looks at the window: put in the memo, it looks at
// every turn a load makes, however fast the load runs.
class LookingTurn : public EventLoopTurn {
public:
    explicit LookingTurn(std::function<void()> look)
        : look_(std::move(look)) {}
    void turn() override {
        look_();
        QCoreApplication::processEvents();
    }

private:
    std::function<void()> look_;
};

class LoadWatcher : public QObject {
public:
    explicit LoadWatcher(Fixture& f, std::function<void()> during = {})
        : f_(f)
        , during_(std::move(during)) {
        qApp->installEventFilter(this);
        f.memo()->setEventLoopTurn(std::make_shared<LookingTurn>([this] { look(); }));
    }
    ~LoadWatcher() override {
        qApp->removeEventFilter(this);
        f_.memo()->setEventLoopTurn(std::make_shared<QtEventLoopTurn>(MemoEdit::LoadTurnGap));
    }

    bool dialogShown = false;
    QString label;
    QString title;
    QString cancelButton; // the visible button's caption
    // Presses the dialog's button once it shows.
    bool cancels = false;
    int minimumDuration = -1;
    std::set<int> values; // as the dialog showed them
    bool sawLoading = false;
    bool anyCommandEnabled = false;
    bool memoEditable = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched)) {
                dialogShown = true;
                label = dialog->labelText();
                title = dialog->windowTitle();
                minimumDuration = dialog->minimumDuration();
                const auto buttons = dialog->findChildren<QPushButton*>();
                for (QPushButton* button : buttons) {
                    if (!button->isHidden())
                        cancelButton = button->text();
                }
            }
        }
        return false;
    }

private:
    void look() {
        if (!f_.memo()->isLoading())
            return;
        sawLoading = true;
        for (QAction* item : f_.form.menuBar()->actions())
            anyCommandEnabled = anyCommandEnabled || item->isEnabled();
        anyCommandEnabled = anyCommandEnabled || f_.toolBar()->isEnabled();
        memoEditable = memoEditable || !f_.memo()->isReadOnly();
        const auto dialogs = f_.form.findChildren<QProgressDialog*>();
        for (QProgressDialog* dialog : dialogs) {
            if (!dialog->isVisible())
                continue;
            values.insert(dialog->value());
            if (cancels) {
                cancels = false;
                dialog->findChild<QPushButton*>()->click();
            }
        }
        if (during_)
            std::exchange(during_, {})();
    }

    Fixture& f_;
    std::function<void()> during_;
};

// Lines of ordinary text, `bytes` long or a little more.
std::string manyLines(std::size_t bytes) {
    std::string line = "Radek obycejneho textu, ktery se nacita po kusech; ";
    line += line;
    line += "\r\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

// Where the user stood in the memo: the caret, the selection and the scroll.
struct MemoPlace {
    std::int64_t caret;
    std::int64_t anchor;
    int vertical;
    int horizontal;
    bool operator==(const MemoPlace&) const = default;
};

MemoPlace placeIn(const MemoEdit& memo) {
    return {memo.caret(), memo.anchor(), memo.verticalScrollBar()->value(),
            memo.horizontalScrollBar()->value()};
}

// Scrolls into a text long and wide enough for both scroll bars, and selects there.
MemoPlace standSomewhere(MemoEdit& memo) {
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
    memo.horizontalScrollBar()->setValue(memo.horizontalScrollBar()->maximum() / 3);
    const std::int64_t at = memo.positionAt(memo.viewport()->rect().center());
    memo.setCaret(at - 5);
    memo.setCaret(at, true);
    return placeIn(memo);
}

// A load that turns the event loop at every piece, its progress shown from the start.
constexpr MemoEdit::LoadTiming EveryPiece{std::chrono::milliseconds(0)};

// The load rules, written apart from the code under test: every line end becomes CR LF.
std::string withCrLf(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            text += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += bytes[i];
        }
    }
    return text;
}

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT

private slots:
    void windowLayout();
    void menus_data();
    void menus();
    void toolBarButtons();
    void toolBarShowsNoHints();
    void oneActionPerCommand();
    void menusShowNoPictures();
    void toolBarToggle();
    void accessibleNames();
    void maximisedWindowIsFollowed();
    void toolBarStaysAboveTheGauge_data();
    void toolBarStaysAboveTheGauge();
    void tabIsNeverText_data();
    void tabIsNeverText();

    void fontAccepted();
    void fontDialogEnds_data();
    void fontDialogEnds();

    void documentCommands_data();
    void documentCommands();
    void memoChangesMarkTheDocument();
    void enteredTextIsSavedAsShown();
    void saveAsAsksBeforeReplacing_data();
    void saveAsAsksBeforeReplacing();
    void cipherCommands_data();
    void cipherCommands();
    void cipherKeepsTextWithByte26();
    void otherWindowsOpenFresh();

    void activationRunsOnce();
    void closeQuery_data();
    void closeQuery();
    void sessionEndWithoutLeaveToAsk();
    void uncaughtErrorShowsOneReport();
    void openPipeAndSaveLinkedFile();
    void cipherJobHoldsCommandsAndClose();
    void fileJobHoldsTheSessionEnd_data();
    void fileJobHoldsTheSessionEnd();

    void openShowsProgressOnlyWhenSlow_data();
    void openShowsProgressOnlyWhenSlow();
    void openCancelledKeepsEverything();
    void loadBeyondFreeMemoryKeepsTheText_data();
    void loadBeyondFreeMemoryKeepsTheText();
    void cipherReloadShowsNoSecondProgress();
    void openHoldsCommandsAndClose();
    void openedTextIsTheFilesBytes_data();
    void openedTextIsTheFilesBytes();
    void openThatFailsKeepsTheText_data();
    void openThatFailsKeepsTheText();
    void windowDeletedDuringOpen();
};

void TstMainWindow::windowLayout() {
    Fixture f;
    QCOMPARE(f.form.windowTitle(), QStringLiteral("Velorn Software CZ"));
    // Its normal size is also its least; it can grow only by being maximised.
    QVERIFY(f.form.maximumWidth() > f.form.minimumWidth());
    QVERIFY(f.form.maximumHeight() > f.form.minimumHeight());
    QVERIFY(f.form.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(f.form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(f.client()->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(f.client()->autoFillBackground());
    QCOMPARE(f.form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(f.form.font().pointSize(), 8);

    // Centred on the screen.
    const QRect screen = f.form.screen()->availableGeometry();
    QVERIFY(qAbs(f.form.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(f.form.geometry().center().y() - screen.center().y()) <= 1);

    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.answerer.expect(ModalAnswerer::closeWindow()); // the splash, if it comes now
    QCOMPARE(f.client()->size(), QSize(582, 431));

    auto* gauge = f.find<Gauge>("Gauge1");
    QVERIFY(gauge);
    QCOMPARE(gauge->geometry(), QRect(40, 208, 489, 25));
    QCOMPARE(gauge->value(), 0);
    QCOMPARE(gauge->foreColor(), QColor(Qt::blue));
    QCOMPARE(gauge->backColor(), QColor(Qt::white));

    // The memo fills the client area and covers the gauge.
    QVERIFY(f.toolBar()->isHidden());
    QCOMPARE(f.memo()->geometry(), f.client()->rect());
    QWidget* atGauge = f.client()->childAt(gauge->geometry().center());
    QVERIFY(atGauge == f.memo() || f.memo()->isAncestorOf(atGauge));
    QVERIFY(f.memo()->text().empty());
    QCOMPARE(f.memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(f.memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // A line wider than the memo stays one line and scrolls sideways.
    f.memo()->replaceText(std::string(2000, 'w'));
    QCOMPARE(f.memo()->pointOf(2000).y(), f.memo()->pointOf(0).y());
    QVERIFY(f.memo()->horizontalScrollBar()->maximum() > 0);
    // Tab moves the focus and types nothing.
    f.memo()->replaceText({});
    f.memo()->setFocus();
    QTest::keyClick(f.memo(), Qt::Key_Tab);
    QVERIFY(f.memo()->text().empty());
    QCOMPARE(f.memo()->font().family(), QStringLiteral("MS Sans Serif"));

    // While the memo is hidden, the gauge shows on the white window.
    f.memo()->hide();
    atGauge = f.client()->childAt(gauge->geometry().center());
    QVERIFY(atGauge == gauge);
    f.memo()->show();
}

void TstMainWindow::menus_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("position");

    const QString bar = QStringLiteral("MainMenu1");
    QTest::newRow("Soubor1") << "Soubor1"
                             << "&Soubor" << bar << 0;
    QTest::newRow("Nov1") << "Nov1"
                          << "&Nový"
                          << "Soubor1" << 0;
    QTest::newRow("Otevt1") << "Otevt1"
                            << "&Otevřít"
                            << "Soubor1" << 1;
    QTest::newRow("Tisk1") << "Tisk1"
                           << "&Tisk"
                           << "Soubor1" << 2;
    QTest::newRow("Uloit1") << "Uloit1"
                            << "&Uložit"
                            << "Soubor1" << 3;
    QTest::newRow("Uloitjako1") << "Uloitjako1"
                                << "Uložit &jako"
                                << "Soubor1" << 4;
    QTest::newRow("Zavt1") << "Zavt1"
                           << "&Zavřít"
                           << "Soubor1" << 5;
    QTest::newRow("pravy1") << "pravy1"
                            << "&Úpravy" << bar << 1;
    QTest::newRow("Panelnstroj1") << "Panelnstroj1"
                                  << "Panel &nástrojů"
                                  << "pravy1" << 0;
    QTest::newRow("Psmo1") << "Psmo1"
                           << "&Písmo"
                           << "pravy1" << 1;
    QTest::newRow("Zaifrovat1") << "Zaifrovat1"
                                << "&Zašifrovat"
                                << "pravy1" << 2;
    QTest::newRow("Deifrovat1") << "Deifrovat1"
                                << "&Dešifrovat"
                                << "pravy1" << 3;
    QTest::newRow("Spusitifrovnvelkchsoubor1") << "Spusitifrovnvelkchsoubor1"
                                               << "Šifrování &velkých souborů"
                                               << "pravy1" << 4;
    QTest::newRow("About1") << "About1"
                            << "&About ..." << bar << 2;
}

void TstMainWindow::menus() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, menu);
    QFETCH(int, position);

    Fixture f;
    auto* bar = f.find<QMenuBar>("MainMenu1");
    QVERIFY(bar);
    QCOMPARE(f.form.menuBar(), bar);
    QCOMPARE(bar->actions().size(), 3);

    QAction* item = nullptr;
    if (auto* submenu = f.find<QMenu>(name.toLatin1().constData()))
        item = submenu->menuAction();
    else
        item = f.action(name.toLatin1().constData());
    QVERIFY(item);
    QCOMPARE(item->text(), caption);
    QVERIFY(item->shortcut().isEmpty());
    QVERIFY(!item->isCheckable());
    QVERIFY(!item->isSeparator());
    QVERIFY(item->isEnabled());
    QVERIFY(item->isVisible());

    const QList<QAction*> siblings = menu == QStringLiteral("MainMenu1")
                                         ? bar->actions()
                                         : f.find<QMenu>(menu.toLatin1().constData())->actions();
    QVERIFY(position < siblings.size());
    QCOMPARE(siblings.at(position), item);
    if (name == QStringLiteral("About1"))
        QVERIFY(!item->menu()); // runs at once, no submenu
    for (QAction* sibling : siblings)
        QVERIFY(!sibling->isSeparator());
}

void TstMainWindow::toolBarButtons() {
    Fixture f;
    f.form.show();
    f.answerer.expect(ModalAnswerer::closeWindow());
    f.action("Panelnstroj1")->trigger();
    QVERIFY(f.toolBar()->isVisible());
    QTRY_COMPARE(f.toolBar()->geometry(), QRect(0, 0, 582, 29));

    const QStringList names{"Otevřít",    "Uložit",     "Tisk", "Nový",
                            "Zašifrovat", "Dešifrovat", "Písmo"};
    // Each button gives the command of a menu item: one action for both.
    const QStringList items{"Otevt1",     "Uloit1",     "Tisk1", "Nov1",
                            "Zaifrovat1", "Deifrovat1", "Psmo1"};
    const QList<QAction*> actions = f.toolBar()->actions();
    QCOMPARE(actions.size(), 7);
    for (int i = 0; i < 7; ++i) {
        QAction* action = actions.at(i);
        QCOMPARE(action, f.action(items.at(i).toLatin1().constData()));
        auto* button = qobject_cast<QToolButton*>(f.toolBar()->widgetForAction(action));
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("ToolButton%1").arg(i + 1));
        QCOMPARE(button->defaultAction(), action);
        QCOMPARE(button->size(), QSize(26, 23));
        QVERIFY(!button->autoRaise());
        QVERIFY(button->toolTip().isEmpty());
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(button->accessibleName(), names.at(i));
        QCOMPARE(accessibleName(button), names.at(i));
        QVERIFY(accessibleDescription(button).isEmpty());
        const QImage picture = button->icon().pixmap(16, 16).toImage();
        QCOMPARE(picture.size(), QSize(16, 16));
        QVERIFY(picture.hasAlphaChannel());
        // The picture is the button's: the menu item shows none.
        QVERIFY(action->icon().isNull());
        QCOMPARE(button->geometry(), QRect(26 * i, 2, 26, 23));
    }
    // Each picture is its own.
    const auto picture = [&](int i) {
        return f.toolBar()->widgetForAction(actions.at(i))->property("icon").value<QIcon>();
    };
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j)
            QVERIFY(picture(i).pixmap(16, 16).toImage() != picture(j).pixmap(16, 16).toImage());
}

// The actions bring their captions to the toolbar, but no hint: not when the button is
// made, nor when the action changes, nor when the pointer rests on the button.
void TstMainWindow::toolBarShowsNoHints() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.answerer.expect(ModalAnswerer::closeWindow());
    f.action("Panelnstroj1")->trigger();
    QVERIFY(f.toolBar()->isVisible());
    QToolButton* button = f.button("ToolButton2");
    QVERIFY(button);
    QAction* save = button->defaultAction();
    const QImage picture = button->icon().pixmap(16, 16).toImage();
    save->setEnabled(false);
    save->setEnabled(true);
    save->setText(QStringLiteral("&Uložit"));
    // Nor does the button lose its picture or its name to the change.
    QCOMPARE(button->icon().pixmap(16, 16).toImage(), picture);
    QCOMPARE(button->accessibleName(), QStringLiteral("Uložit"));
    QVERIFY(button->toolTip().isEmpty());
    QVERIFY(button->statusTip().isEmpty());
    QVERIFY(button->whatsThis().isEmpty());

    const QPoint centre = button->rect().center();
    QHelpEvent hover(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QApplication::sendEvent(button, &hover);
    // A button shows its hint while it handles the event; whatever it posted comes now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!QToolTip::isVisible());
    QVERIFY(QToolTip::text().isEmpty());
}

// One action per command: the window's own actions are the menus' items, each in one
// place, and the toolbar adds none.
void TstMainWindow::oneActionPerCommand() {
    Fixture f;
    QList<QAction*> items;
    for (QAction* entry : f.form.menuBar()->actions())
        items << (entry->menu() ? entry->menu()->actions() : QList<QAction*>{entry});
    QCOMPARE(items.size(), 12);
    QCOMPARE(QSet<QAction*>(items.begin(), items.end()).size(), items.size());
    const QList<QAction*> own = f.form.findChildren<QAction*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(QSet<QAction*>(own.begin(), own.end()), QSet<QAction*>(items.begin(), items.end()));
    for (QAction* onBar : f.toolBar()->actions())
        QVERIFY(items.contains(onBar));
}

// The toolbar's pictures leave no trace in the menus: they lay out as menus of the same
// captions without pictures.
void TstMainWindow::menusShowNoPictures() {
    Fixture f;
    for (const char* name : {"Soubor1", "pravy1"}) {
        QMenu* menu = f.find<QMenu>(name);
        QVERIFY(menu);
        QMenu plain;
        plain.setFont(menu->font());
        for (QAction* item : menu->actions())
            plain.addAction(item->text());
        QCOMPARE(menu->sizeHint(), plain.sizeHint());
        for (int i = 0; i < menu->actions().size(); ++i)
            QCOMPARE(menu->actionGeometry(menu->actions().at(i)),
                     plain.actionGeometry(plain.actions().at(i)));
    }
}

void TstMainWindow::toolBarToggle() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.answerer.expect(ModalAnswerer::closeWindow());
    QAction* toggle = f.action("Panelnstroj1");

    QVERIFY(f.toolBar()->isHidden());
    QCOMPARE(f.memo()->geometry(), QRect(0, 0, 582, 431));
    toggle->trigger();
    QVERIFY(f.toolBar()->isVisible());
    QTRY_COMPARE(f.memo()->geometry(), QRect(0, 29, 582, 431 - 29));
    QVERIFY(!toggle->isChecked());
    toggle->trigger();
    QVERIFY(f.toolBar()->isHidden());
    QTRY_COMPARE(f.memo()->geometry(), QRect(0, 0, 582, 431));
    // The gauge never moves.
    QCOMPARE(f.find<Gauge>("Gauge1")->geometry(), QRect(40, 208, 489, 25));
}

void TstMainWindow::accessibleNames() {
    Fixture f;
    QCOMPARE(accessibleName(f.memo()), QStringLiteral("Text dokumentu"));
    QCOMPARE(accessibleName(f.find<Gauge>("Gauge1")), QStringLiteral("Průběh šifrování"));
    QCOMPARE(accessibleName(f.toolBar()), QStringLiteral("Panel nástrojů"));
    // The menu bar's items, by their captions.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(f.form.menuBar());
    QVERIFY(bar);
    QStringList items;
    for (int i = 0; i < bar->childCount(); ++i)
        items << bar->child(i)->text(QAccessible::Name);
    QCOMPARE(items, (QStringList{"Soubor", "Úpravy", "About ..."}));
}

void TstMainWindow::maximisedWindowIsFollowed() {
    Fixture f;
    QVERIFY(f.start());
    f.action("Panelnstroj1")->trigger();
    f.form.showMaximized();
    QTRY_VERIFY(f.client()->width() > 582);
    QCOMPARE(f.memo()->width(), f.client()->width());
    QCOMPARE(f.memo()->geometry().bottom(), f.client()->rect().bottom());
    QCOMPARE(f.toolBar()->width(), f.client()->width());
    QCOMPARE(f.find<Gauge>("Gauge1")->geometry(), QRect(40, 208, 489, 25));

    f.form.showNormal();
    QTRY_COMPARE(f.client()->size(), QSize(582, 431));
    QCOMPARE(f.form.size(), f.form.minimumSize());
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no second splash
}

void TstMainWindow::toolBarStaysAboveTheGauge_data() {
    QTest::addColumn<bool>("toolBarShown");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("toolbar hidden") << false << false;
    QTest::newRow("toolbar shown") << true << false;
    QTest::newRow("toolbar shown, maximised") << true << true;
}

// While the editor cipher job hides the memo, the toolbar keeps the top of the client
// area and the gauge shows in its place, with nothing over it.
void TstMainWindow::toolBarStaysAboveTheGauge() {
    QFETCH(bool, toolBarShown);
    QFETCH(bool, maximised);
    Fixture f;
    QVERIFY(f.start());
    if (toolBarShown)
        f.action("Panelnstroj1")->trigger();
    if (maximised) {
        f.form.showMaximized();
        QTRY_VERIFY(f.client()->width() > 582);
    }
    // Every line turns the event loop, so that a short job holds the probe.
    f.form.setEventLoopTurnGap(std::chrono::milliseconds(0));
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "Radek textu, ktery se sifruje po jednom.\r\n";
    f.memo()->replaceText(text);

    const QRect gaugePlace(40, 208, 489, 25);
    auto* gauge = f.find<Gauge>("Gauge1");
    bool sawRunning = false;
    QRect toolBarDuring;
    QRect gaugeDuring;
    QWidget* atGauge = nullptr;
    QTimer probe;
    probe.setInterval(0); // at every turn of the job's event loop
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sawRunning || !f.form.cipherJobRunning() || f.memo()->isVisible())
            return;
        sawRunning = true;
        // Let the layout settle on the hidden memo first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        toolBarDuring = f.toolBar()->isVisible() ? f.toolBar()->geometry() : QRect();
        gaugeDuring = gauge->geometry();
        atGauge = f.client()->childAt(gaugePlace.center());
    });
    probe.start();
    f.action("Zaifrovat1")->trigger();
    probe.stop();

    QVERIFY(sawRunning);
    QCOMPARE(gaugeDuring, gaugePlace);
    QCOMPARE(atGauge, static_cast<QWidget*>(gauge));
    if (toolBarShown) {
        QCOMPARE(toolBarDuring, QRect(0, 0, f.client()->width(), 29));
        QVERIFY(!toolBarDuring.intersects(gaugePlace));
    } else {
        QVERIFY(toolBarDuring.isNull());
    }
    // And after the job, the toolbar is where it was.
    if (toolBarShown)
        QTRY_COMPARE(f.toolBar()->geometry(), QRect(0, 0, f.client()->width(), 29));
}

void TstMainWindow::tabIsNeverText_data() {
    QTest::addColumn<bool>("toolBarShown");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab, toolbar hidden") << false << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Shift+Tab, toolbar hidden")
        << false << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("Tab, toolbar shown") << true << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Shift+Tab, toolbar shown")
        << true << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
}

// Tab and Shift+Tab move the focus where there is somewhere to go; the toolbar's buttons
// take none, so the focus stays in the memo and the text is as it was. Tabs that come
// with pasted text stay.
void TstMainWindow::tabIsNeverText() {
    QFETCH(bool, toolBarShown);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Fixture f;
    QVERIFY(f.start());
    if (toolBarShown)
        f.action("Panelnstroj1")->trigger();
    f.form.activateWindow();
    f.type("ab");
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo()));
    QTest::keyClick(f.memo(), Qt::Key_Left);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.memo()->text(), std::string("ab"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo()));

    // A click on a toolbar button leaves the focus in the memo too: the printer's, whose
    // dialog is cancelled.
    if (toolBarShown) {
        f.dialogs.expectPrint(std::nullopt);
        auto* button = f.button("ToolButton3");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo()));
    }

    QApplication::clipboard()->setText(QStringLiteral("\tc"));
    f.memo()->paste();
    QCOMPARE(f.memo()->text(), std::string("a\tcb"));
}

void TstMainWindow::fontAccepted() {
    Fixture f;
    QVERIFY(f.start());
    QCOMPARE(f.form.fontDialogFont(), QFont(QStringLiteral("MS Sans Serif"), 8));

    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    QFont chosen(
        families.contains("DejaVu Sans") ? QStringLiteral("DejaVu Sans") : families.first(), 14);
    chosen.setBold(true);
    chosen.setUnderline(true);
    chosen.setStrikeOut(true);
    constexpr int Red = 9;

    QFont first;
    f.answerer.expect(chooseFont(&first, chosen, Red, FontDialogEnd::OkButton));
    f.action("Psmo1")->trigger();
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(first.pointSize(), 8);

    const QFont memoFont = f.memo()->font();
    QCOMPARE(memoFont.family(), chosen.family());
    QCOMPARE(memoFont.pointSize(), 14);
    QVERIFY(memoFont.bold());
    QVERIFY(memoFont.underline());
    QVERIFY(memoFont.strikeOut());
    QCOMPARE(f.memo()->palette().color(QPalette::Text), QColor(Qt::red));
    // A change of theme leaves the picked colour as it is.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(testing_support::darkPalette());
    const QColor afterThemeChange = f.memo()->palette().color(QPalette::Text);
    QApplication::setPalette(before);
    QCOMPARE(afterThemeChange, QColor(Qt::red));
    // The window and its other controls keep theirs.
    QCOMPARE(f.form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(f.form.font().pointSize(), 8);

    // The next opening, from the toolbar, starts with the font accepted last.
    QFont second;
    f.answerer.expect(chooseFont(&second, chosen, Red, FontDialogEnd::CancelButton));
    f.command("ToolButton7");
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(second.family(), chosen.family());
    QCOMPARE(second.pointSize(), 14);
    QVERIFY(second.bold() && second.underline() && second.strikeOut());
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             (QStringList{"velorn::FontColorDialog|Font|", "velorn::FontColorDialog|Font|"}));
}

Q_DECLARE_METATYPE(FontDialogEnd)

void TstMainWindow::fontDialogEnds_data() {
    QTest::addColumn<FontDialogEnd>("end");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK") << FontDialogEnd::OkButton << true;
    QTest::newRow("Enter in the size") << FontDialogEnd::EnterInSize << true;
    QTest::newRow("Enter in the faces") << FontDialogEnd::EnterInFaces << true;
    QTest::newRow("Cancel") << FontDialogEnd::CancelButton << false;
    QTest::newRow("Esc") << FontDialogEnd::EscapeKey << false;
}

void TstMainWindow::fontDialogEnds() {
    QFETCH(FontDialogEnd, end);
    QFETCH(bool, accepted);
    Fixture f;
    QVERIFY(f.start());
    const QFont before = f.memo()->font();
    const QColor beforeColor = f.memo()->palette().color(QPalette::Text);

    QFont other(QStringLiteral("Monospace"), 20);
    other.setItalic(true);
    constexpr int Blue = 12;
    QFont startedWith;
    f.answerer.expect(chooseFont(&startedWith, other, Blue, end));
    f.command("ToolButton7");
    QVERIFY(f.answerer.allAnswered());
    if (accepted) {
        QCOMPARE(f.memo()->font().pointSize(), 20);
        QVERIFY(f.memo()->font().italic());
        QCOMPARE(f.memo()->palette().color(QPalette::Text), QColor(Qt::blue));
        QCOMPARE(f.form.fontDialogFont().pointSize(), 20);
    } else {
        QCOMPARE(f.memo()->font(), before);
        QCOMPARE(f.memo()->palette().color(QPalette::Text), beforeColor);
        QCOMPARE(f.form.fontDialogFont(), QFont(QStringLiteral("MS Sans Serif"), 8));
    }
}

void TstMainWindow::documentCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("saves");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("answer");

    const QString ask = "QMessageBox|Confirm|" + qstr(expected_text::SaveQuestion);
    // A modified, unnamed document; every question answered No, every dialog cancelled.
    QTest::newRow("Nov1") << "Nov1" << 0 << 0 << QStringList{ask} << ""
                          << "&No";
    QTest::newRow("ToolButton4") << "ToolButton4" << 0 << 0 << QStringList{ask} << ""
                                 << "&No";
    QTest::newRow("Otevt1") << "Otevt1" << 1 << 0 << QStringList{ask} << "abc"
                            << "&No";
    QTest::newRow("ToolButton1") << "ToolButton1" << 1 << 0 << QStringList{ask} << "abc"
                                 << "&No";
    QTest::newRow("Uloit1") << "Uloit1" << 0 << 1 << QStringList{} << "abc"
                            << "";
    QTest::newRow("ToolButton2") << "ToolButton2" << 0 << 1 << QStringList{} << "abc"
                                 << "";
    QTest::newRow("Uloitjako1") << "Uloitjako1" << 0 << 1 << QStringList{} << "abc"
                                << "";
    // Esc and the question's close box call New and Open off: the text stays, no dialog.
    for (const char* how : {"Esc", "close"}) {
        for (const char* command : {"Nov1", "ToolButton4", "Otevt1", "ToolButton1"})
            QTest::addRow("%s, %s", command, how)
                << command << 0 << 0 << QStringList{ask} << "abc" << how;
    }
}

void TstMainWindow::documentCommands() {
    QFETCH(QString, command);
    QFETCH(int, opens);
    QFETCH(int, saves);
    QFETCH(QStringList, boxes);
    QFETCH(QString, textAfter);
    QFETCH(QString, answer);

    Fixture f;
    QVERIFY(f.start());
    f.type("abc");
    for (int i = 0; i < boxes.size(); ++i)
        f.answerer.expect(answerBy(answer));
    if (opens)
        f.dialogs.expectOpen(std::nullopt);
    if (saves)
        f.dialogs.expectSave(std::nullopt);

    f.command(command.toLatin1().constData());
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(summaries(f.answerer.seen).mid(1), boxes);
    QCOMPARE(f.dialogs.opened, opens);
    QCOMPARE(f.dialogs.saved, saves);
    QCOMPARE(f.dialogs.unexpected, QStringList{});
    QCOMPARE(QString::fromStdString(f.memo()->text()), textAfter);
    QCOMPARE(f.form.document().Modified, !textAfter.isEmpty());
}

void TstMainWindow::enteredTextIsSavedAsShown() {
    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("dopis.txt");
    writeBytes(QString::fromStdString(name), std::string("a\0b", 3));
    f.dialogs.expectOpen(name);
    f.action("Otevt1")->trigger();
    f.memo()->setFocus();
    QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
    // Typed: a letter the table lacks, the symbol that shows NUL, and a Czech one.
    QTest::sendKeyEvent(QTest::Click, f.memo(), Qt::Key_unknown, QStringLiteral("ж␀ž"), {});
    const std::string shown("a\0b??\x9e", 6);
    QCOMPARE(f.memo()->characters(0, f.memo()->characterCount()), QStringLiteral("a␀b??ž"));
    QVERIFY(f.form.document().Modified);
    f.action("Uloit1")->trigger();
    QCOMPARE(readBytes(QString::fromStdString(name)), shown);
    QVERIFY(!f.form.document().Modified);
    QVERIFY(f.answerer.allAnswered());
}

void TstMainWindow::saveAsAsksBeforeReplacing_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");
    // "a.txt" holds "old"; so does "c", whose final name "c.txt" is free.
    QTest::newRow("the final name exists, Yes") << "a"
                                                << "&Yes" << true;
    QTest::newRow("the final name exists, No") << "a"
                                               << "&No" << false;
    QTest::newRow("the final name exists, Esc") << "a"
                                                << "Esc" << false;
    QTest::newRow("the final name exists, closed") << "a"
                                                   << "close" << false;
    QTest::newRow("chosen with the suffix, Yes") << "a.txt"
                                                 << "&Yes" << true;
    QTest::newRow("only the chosen name exists") << "c"
                                                 << "" << true;
}

void TstMainWindow::saveAsAsksBeforeReplacing() {
    QFETCH(QString, chosen);
    QFETCH(QString, answer);
    QFETCH(bool, written);
    Fixture f;
    QVERIFY(f.start());
    const QString folder = f.dir.path();
    const QString a = f.dir.filePath("a.txt");
    const QString c = f.dir.filePath("c");
    writeBytes(a, "old");
    writeBytes(c, "old");
    f.type("new");

    f.dialogs.expectQt(Dialogs::FileKind::Save);
    f.answerer.expect(saveDialogChooses(folder, chosen));
    if (!answer.isEmpty())
        f.answerer.expect(answerBy(answer));
    const QString target = chosen == QLatin1String("c") ? f.dir.filePath("c.txt") : a;
    if (written)
        f.answerer.expect(ModalAnswerer::press("OK"));
    f.action("Uloitjako1")->trigger();

    QVERIFY(f.answerer.allAnswered());
    QStringList boxes;
    if (!answer.isEmpty())
        boxes << "Confirm|" + qstr(expected_text::replaceQuestion(target.toStdString()));
    if (written)
        boxes << "tst_main_window|" + qstr(expected_text::SavedTo) + target;
    // Only the program's question: Qt's dialog asks nothing of its own.
    QCOMPARE(messageSummaries(f.answerer.seen), boxes);
    QCOMPARE(readBytes(target), std::string(written ? "new" : "old"));
    QCOMPARE(readBytes(c), std::string("old"));
    const Document& document = f.form.document();
    QCOMPARE(document.Modified, !written);
    QCOMPARE(document.HasFileName, written);
    QCOMPARE(document.CloseAllowed, written);
}

void TstMainWindow::memoChangesMarkTheDocument() {
    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("dopis.txt");
    // In Windows-1250, as the editor writes it: a UTF-8 file would be asked about first.
    writeBytes(QString::fromStdString(name), "V\xE1\x9E"
                                             "en\xFD pane\r\n");
    f.dialogs.expectOpen(name);
    f.action("Otevt1")->trigger();
    QVERIFY(!f.form.document().Modified);
    QCOMPARE(f.form.document().CurrentFileName, name);

    f.type("x");
    QVERIFY(f.form.document().Modified);
    QVERIFY(f.form.document().HasFileName);

    // Save writes to the bound file without a dialog.
    f.command("ToolButton2");
    QCOMPARE(f.dialogs.saved, 0);
    QVERIFY(!f.form.document().Modified);
    QCOMPARE(readBytes(QString::fromStdString(name)), f.memo()->text());
}

void TstMainWindow::cipherCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("Zaifrovat1") << "Zaifrovat1" << true;
    QTest::newRow("ToolButton5") << "ToolButton5" << true;
    QTest::newRow("Deifrovat1") << "Deifrovat1" << false;
    QTest::newRow("ToolButton6") << "ToolButton6" << false;
}

void TstMainWindow::cipherCommands() {
    QFETCH(QString, command);
    QFETCH(bool, encrypt);
    Fixture f;
    QVERIFY(f.start());
    f.type("Hello world");
    f.form.document().Modified = false;

    f.command(command.toLatin1().constData());
    QCOMPARE(f.memo()->text(), shifted("Hello world", encrypt) + "\r\n");
    QVERIFY(f.form.document().Modified);
    QVERIFY(f.memo()->isVisible());
    QVERIFY(!f.form.cipherJobRunning());
    const auto* fileMenu = f.form.findChild<QMenu*>(QStringLiteral("Soubor1"));
    QVERIFY(fileMenu);
    QVERIFY(!fileMenu->actions().isEmpty()); // so that the loop checks something
    for (const QAction* item : fileMenu->actions())
        QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(f.toolBar()->isEnabled());
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no message
}

void TstMainWindow::cipherKeepsTextWithByte26() {
    Fixture f;
    QVERIFY(f.start());
    const std::string text = "jedna\r\n\x1a"
                             "dva";
    f.memo()->replaceText(text);
    f.form.document().Modified = false;
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.action("Zaifrovat1")->trigger();
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen),
             QStringList{"Error|" + qstr(expected_text::Byte26)});
    QCOMPARE(f.memo()->text(), text);
    QVERIFY(!f.form.document().Modified);
    QVERIFY(f.memo()->isVisible());
}

void TstMainWindow::otherWindowsOpenFresh() {
    Fixture f;
    QVERIFY(f.start());
    f.answerer.expect(ModalAnswerer::closeWindow());
    f.action("Spusitifrovnvelkchsoubor1")->trigger();
    f.answerer.expect(ModalAnswerer::closeWindow());
    f.action("About1")->trigger();
    f.answerer.expect(ModalAnswerer::closeWindow());
    f.action("About1")->trigger();
    QVERIFY(f.answerer.allAnswered());
    QStringList classes;
    for (const auto& seen : f.answerer.seen)
        classes << seen.className;
    QCOMPARE(classes, (QStringList{"velorn::SplashWindow", "velorn::FileCipherWindow",
                                   "velorn::AboutWindow", "velorn::AboutWindow"}));
}

void TstMainWindow::activationRunsOnce() {
    Fixture f;
    QVERIFY(f.start());
    QCOMPARE(f.answerer.seen.size(), size_t(1));
    QCOMPARE(f.answerer.seen.front().className, QStringLiteral("velorn::SplashWindow"));
    const Document& document = f.form.document();
    QVERIFY(document.CloseAllowed && !document.Modified && !document.HasFileName);

    f.type("abc");
    QVERIFY(document.Modified);

    // A modal window, a message box, another window taking the focus, minimising:
    // none shows the splash again or resets the document.
    f.answerer.expect(ModalAnswerer::closeWindow());
    f.action("About1")->trigger();
    f.answerer.expect(ModalAnswerer::press("&No"));
    f.dialogs.expectOpen(std::nullopt);
    f.action("Otevt1")->trigger();

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    f.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.form.showMinimized();
    QTRY_VERIFY(f.form.isMinimized());
    f.form.showNormal();
    f.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    // The splash comes from a call the activation queues: run whatever it queued, so a
    // splash it brought has come and been answered before the count.
    QCoreApplication::sendPostedEvents();

    QVERIFY(f.answerer.allAnswered());
    QStringList classes;
    for (const auto& seen : f.answerer.seen)
        classes << seen.className;
    QCOMPARE(classes, (QStringList{"velorn::SplashWindow", "velorn::AboutWindow", "QMessageBox"}));
    QVERIFY(document.Modified);
    QCOMPARE(f.memo()->text(), std::string("abc"));
}

enum class ClosePath { Menu, CloseBox, SessionEnd };
Q_DECLARE_METATYPE(ClosePath)

void TstMainWindow::closeQuery_data() {
    QTest::addColumn<ClosePath>("path");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<std::string>("fileAfter");

    const std::pair<const char*, ClosePath> paths[] = {{"menu", ClosePath::Menu},
                                                       {"close box", ClosePath::CloseBox},
                                                       {"session end", ClosePath::SessionEnd}};
    for (const auto& [name, path] : paths) {
        QTest::addRow("%s, Yes saves to the file", name)
            << path << true << "&Yes" << true << std::string("old\r\nnew");
        QTest::addRow("%s, No leaves the file", name)
            << path << true << "&No" << true << std::string("old\r\n");
        QTest::addRow("%s, Yes but Save As cancelled", name)
            << path << false << "&Yes" << false << std::string();
        // Esc and the question's close box call the close off.
        QTest::addRow("%s, Esc keeps the window", name)
            << path << true << "Esc" << false << std::string("old\r\n");
        QTest::addRow("%s, closing the question keeps the window", name)
            << path << true << "close" << false << std::string("old\r\n");
        QTest::addRow("%s, Esc, unbound", name) << path << false << "Esc" << false << std::string();
    }
}

void TstMainWindow::closeQuery() {
    QFETCH(ClosePath, path);
    QFETCH(bool, bound);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(std::string, fileAfter);
    const bool yes = answer == QLatin1String("&Yes");

    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("bound.txt");
    if (bound) {
        writeBytes(QString::fromStdString(name), "old\r\n");
        f.dialogs.expectOpen(name);
        f.action("Otevt1")->trigger();
        QCOMPARE(f.form.document().CurrentFileName, name);
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
    }
    f.type("new");
    QVERIFY(f.form.document().Modified);

    f.answerer.expect(answerBy(answer));
    if (yes && !bound)
        f.dialogs.expectSave(std::nullopt);

    switch (path) {
    case ClosePath::Menu:
        f.action("Zavt1")->trigger();
        break;
    case ClosePath::CloseBox:
        f.form.windowHandle()->close();
        break;
    case ClosePath::SessionEnd:
        QCOMPARE(f.form.sessionEnding(true), closes);
        break;
    }
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             QStringList{"QMessageBox|Confirm|" + qstr(expected_text::SaveQuestion)});
    QCOMPARE(f.form.isVisible(), !closes);
    if (bound)
        QCOMPARE(readBytes(QString::fromStdString(name)), fileAfter);
    else
        QVERIFY(f.form.document().Modified);
    QCOMPARE(f.dialogs.saved, yes && !bound ? 1 : 0);
    if (!closes) {
        // Nothing was lost: the text is still there, still to be saved.
        QVERIFY(f.form.document().Modified);
        QVERIFY(f.memo()->text().find("new") != std::string::npos);
    }
}

void TstMainWindow::sessionEndWithoutLeaveToAsk() {
    // The session manager this platform gives has no leave to ask: a modified document
    // refuses, an unmodified one lets the program end.
    auto* manager = qApp->findChild<QSessionManager*>();
    if (!manager)
        QSKIP("this platform gives the application no session manager");
    if (manager->allowsInteraction())
        QSKIP("this session manager allows questions; closeQuery covers that");

    Fixture f;
    QVERIFY(f.start());
    f.type("abc");
    emit qApp->commitDataRequest(*manager);
    QVERIFY(f.form.isVisible());
    f.form.document().Modified = false;
    emit qApp->commitDataRequest(*manager);
    QVERIFY(!f.form.isVisible());
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no question
}

void TstMainWindow::uncaughtErrorShowsOneReport() {
    Fixture f;
    QVERIFY(f.start());
    const std::string missing = f.path("chybí.txt");
    f.dialogs.expectOpen(missing);
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.command("ToolButton1");
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             QStringList{"QMessageBox|tst_main_window|Cannot open file " +
                         QString::fromStdString(missing) + "."});
    QCOMPARE(f.answerer.seen.back().icon, QMessageBox::Critical);
    QVERIFY(!f.form.document().HasFileName);

    // The program goes on: the next command works.
    const std::string present = f.path("je.txt");
    writeBytes(QString::fromStdString(present), "obsah");
    f.dialogs.expectOpen(present);
    f.action("Otevt1")->trigger();
    QCOMPARE(f.memo()->text(), std::string("obsah"));
    QVERIFY(f.form.document().HasFileName);
    QCOMPARE(f.answerer.seen.size(), size_t(2));
}

void TstMainWindow::openPipeAndSaveLinkedFile() {
    Fixture f;
    QVERIFY(f.start());
    // A named pipe fails at once with the open's report; a regression would wait forever.
    const std::string pipe = f.path("roura");
    QCOMPARE(::mkfifo(pipe.c_str(), 0666), 0);
    f.dialogs.expectOpen(pipe);
    f.answerer.expect(ModalAnswerer::press("OK"));
    ::alarm(20);
    f.action("Otevt1")->trigger();
    ::alarm(0);
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             QStringList{"QMessageBox|tst_main_window|Cannot open file " +
                         QString::fromStdString(pipe) + "."});

    // A file with a second name and an extended attribute keeps both through Save.
    const std::string file = f.path("dokument.txt");
    const std::string link = f.path("odkaz.txt");
    // "staré" in Windows-1250: a UTF-8 file would be asked about first.
    writeBytes(QString::fromStdString(file), "star\xE9");
    QCOMPARE(::link(file.c_str(), link.c_str()), 0);
    const bool attribute = ::setxattr(file.c_str(), "user.velorn", "ano", 3, 0) == 0;
    f.dialogs.expectOpen(file);
    f.action("Otevt1")->trigger();
    f.type("abc");
    f.action("Uloit1")->trigger();
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(f.answerer.seen.size(), size_t(2)); // no message after the pipe's
    QCOMPARE(readBytes(QString::fromStdString(link)), f.memo()->text());
    QCOMPARE(readBytes(QString::fromStdString(file)), f.memo()->text());
    QVERIFY(!f.form.document().Modified);
    if (attribute) {
        char value[8] = {};
        QCOMPARE(::getxattr(file.c_str(), "user.velorn", value, sizeof value), ssize_t(3));
        QCOMPARE(std::string(value), std::string("ano"));
    }
}

void TstMainWindow::cipherJobHoldsCommandsAndClose() {
    Fixture f;
    QVERIFY(f.start());
    // Every line turns the event loop, so that a short job holds the probe.
    f.form.setEventLoopTurnGap(std::chrono::milliseconds(0));
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "Radek textu, ktery se sifruje po jednom.\r\n";
    f.memo()->replaceText(text);
    f.form.document().Modified = false;

    // Once the job runs, note what is enabled and ask the window to close.
    bool sawRunning = false;
    bool menuEnabled = true;
    bool toolBarEnabled = true;
    QTimer probe;
    probe.setInterval(0); // at every turn of the job's event loop
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!f.form.cipherJobRunning() || sawRunning)
            return;
        sawRunning = true;
        menuEnabled = false;
        for (QAction* item : f.form.menuBar()->actions())
            menuEnabled = menuEnabled || item->isEnabled();
        toolBarEnabled = f.toolBar()->isEnabled();
        f.form.windowHandle()->close();
        QVERIFY(f.form.isVisible()); // the close waits for the job
    });
    probe.start();
    f.answerer.expect(ModalAnswerer::press("&No"));
    f.action("Zaifrovat1")->trigger();
    probe.stop();

    QVERIFY(sawRunning);
    QVERIFY(!menuEnabled);
    QVERIFY(!toolBarEnabled);
    QVERIFY(f.form.isVisible()); // the job has returned; the close comes next
    QCOMPARE(f.memo()->text().substr(0, 10), shifted(text.substr(0, 10), true));
    QTRY_VERIFY(!f.form.isVisible());
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             QStringList{"QMessageBox|Confirm|" + qstr(expected_text::SaveQuestion)});
}

void TstMainWindow::fileJobHoldsTheSessionEnd_data() {
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("leave to ask: called off") << true << false << false << false;
    QTest::newRow("leave to ask, modified: called off, no question")
        << true << true << false << false;
    QTest::newRow("no leave: ends once the job has returned") << false << false << true << false;
    QTest::newRow("no leave, modified: refused") << false << true << false << false;
    // The same through the session manager this platform gives.
    QTest::newRow("commitDataRequest, no leave: ends after the job")
        << false << false << true << true;
}

void TstMainWindow::fileJobHoldsTheSessionEnd() {
    QFETCH(bool, mayAsk);
    QFETCH(bool, modified);
    QFETCH(bool, ends);
    QFETCH(bool, bySignal);
    QSessionManager* manager = qApp->findChild<QSessionManager*>();
    if (bySignal && (!manager || manager->allowsInteraction()))
        QSKIP("this platform gives no session manager without leave to ask");
    Fixture f;
    QVERIFY(f.start());
    if (modified)
        f.type("abc");
    std::string source;
    for (int i = 0; i < 3; ++i)
        source += "a line of text, enciphered one at a time\r\n";
    const QString sourceName = f.dir.filePath("source.txt");
    const QString target = f.dir.filePath("out.txt");
    writeBytes(sourceName, source);

    // The file cipher window: both names set, the job started from its own event loop,
    // which turns at every line, so that a short job holds the probe.
    QPointer<FileCipherWindow> window;
    f.answerer.expect([&](QWidget* modal) {
        window = qobject_cast<FileCipherWindow*>(modal);
        QVERIFY(window);
        window->setEventLoopTurnGap(std::chrono::milliseconds(0));
        window->findChild<QLineEdit*>("Edit1")->setText(sourceName);
        window->findChild<QLineEdit*>("Edit2")->setText(target);
        QTimer::singleShot(0, window->findChild<QPushButton*>("Button3"), &QPushButton::click);
    });
    // In a turn of the job's loop, the session ends.
    bool sessionEnded = false;
    bool allowed = !ends;
    bool visibleThen = false;
    bool amidTheLines = false;
    QTimer probe;
    probe.setInterval(0); // at every turn of the job's event loop
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sessionEnded || !window || !window->jobRunning())
            return;
        sessionEnded = true;
        // In a line's turn, not in the erase question's own loop.
        amidTheLines = QApplication::activeModalWidget() == window;
        if (bySignal)
            emit qApp->commitDataRequest(*manager); // the answer goes to the manager
        else
            allowed = f.form.sessionEnding(mayAsk);
        if (ends) {
            // The session manager's own close requests wait as well.
            f.form.close();
        }
        visibleThen = f.form.isVisible() && window->isVisible() && window->jobRunning();
    });
    probe.start();
    f.answerer.expect(ModalAnswerer::press("&No")); // the erase question
    if (!ends)
        f.answerer.expect(ModalAnswerer::closeWindow()); // the file window, by hand
    f.action("Spusitifrovnvelkchsoubor1")->trigger();
    probe.stop();

    QVERIFY(sessionEnded);
    if (!bySignal)
        QCOMPARE(allowed, ends);
    QVERIFY(amidTheLines);
    QVERIFY(visibleThen);
    QVERIFY(f.answerer.allAnswered());
    QStringList seen;
    for (const auto& window : f.answerer.seen)
        seen << window.className + u'|' + window.text;
    QStringList expected{"velorn::SplashWindow|", "velorn::FileCipherWindow|",
                         "QMessageBox|" + qstr(expected_text::EraseQuestion)};
    if (!ends)
        expected << "velorn::FileCipherWindow|";
    // No "Uložit změny?": the job is not to wait on a question.
    QCOMPARE(seen, expected);
    // The target is whole, and the program ended only after it was.
    QCOMPARE(readBytes(target), shiftedLines(source, true));
    QCOMPARE(f.form.isVisible(), !ends);
    QVERIFY(!window);
}

void TstMainWindow::openShowsProgressOnlyWhenSlow_data() {
    QTest::addColumn<std::size_t>("size");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("shown");
    QTest::newRow("small file") << std::size_t(4000)
                                << int(MemoEdit::LoadTiming{}.progressDelay.count()) << false;
    QTest::newRow("faster than the delay") << std::size_t(2'000'000) << 600'000 << false;
    QTest::newRow("slower than the delay") << std::size_t(2'000'000) << 0 << true;
}

void TstMainWindow::openShowsProgressOnlyWhenSlow() {
    QFETCH(std::size_t, size);
    QFETCH(int, delayMs);
    QFETCH(bool, shown);
    Fixture f;
    QVERIFY(f.start());
    f.memo()->setLoadTiming({std::chrono::milliseconds(delayMs)});
    const std::string name = f.path("text.txt");
    const std::string text = manyLines(size);
    writeBytes(QString::fromStdString(name), text);
    f.dialogs.expectOpen(name);

    LoadWatcher watcher(f);
    f.action("Otevt1")->trigger();
    QCOMPARE(watcher.dialogShown, shown);
    if (shown) {
        QCOMPARE(watcher.label, QStringLiteral("Načítání souboru…"));
        QCOMPARE(watcher.title, QStringLiteral("tst_main_window"));
        QCOMPARE(watcher.cancelButton, QStringLiteral("Zrušit"));
        // It moved while the file was read and built.
        QVERIFY2(watcher.values.size() >= 3, qPrintable(QString::number(watcher.values.size())));
    }
    QVERIFY(f.form.findChildren<QProgressDialog*>().isEmpty());
    QCOMPARE(f.memo()->text().size(), text.size());
    QVERIFY(f.memo()->text() == text);
    QCOMPARE(f.form.document().CurrentFileName, name);
    QVERIFY(!f.form.document().Modified);
    QVERIFY(f.answerer.allAnswered());
}

void TstMainWindow::openCancelledKeepsEverything() {
    Fixture f;
    QVERIFY(f.start());
    const std::string first = f.path("first.txt");
    const std::string opened = manyLines(200'000);
    writeBytes(QString::fromStdString(first), opened);
    f.dialogs.expectOpen(first);
    f.action("Otevt1")->trigger();
    f.type("typed");
    f.form.document().Modified = false;
    const std::string before = f.memo()->text();
    const MemoPlace place = standSomewhere(*f.memo());
    QVERIFY(place.vertical > 0 && place.horizontal > 0 && place.caret != place.anchor);

    // A file of many pieces that differs from the text at once.
    const std::string name = f.path("binary.bin");
    writeBytes(QString::fromStdString(name), std::string(3'000'000, '\0'));
    f.memo()->setLoadTiming(EveryPiece);
    f.dialogs.expectOpen(name);
    LoadWatcher watcher(f);
    watcher.cancels = true;
    f.action("Otevt1")->trigger();

    QVERIFY(watcher.dialogShown);
    QVERIFY(!watcher.cancels); // pressed
    QVERIFY(f.memo()->text() == before);
    QVERIFY(f.memo()->textModel().text() == before);
    QCOMPARE(f.form.document().CurrentFileName, first);
    QVERIFY(f.form.document().HasFileName);
    QVERIFY(!f.form.document().Modified);
    QVERIFY(f.form.findChildren<QProgressDialog*>().isEmpty());
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(!f.memo()->isReadOnly());
    // No message came: the splash was the only window.
    QCOMPARE(f.answerer.seen.size(), size_t(1));
    // The user stands where they stood, and the history is theirs: undo takes back what
    // was typed before the Open.
    QVERIFY(placeIn(*f.memo()) == place);
    f.memo()->setFocus();
    QTest::keyClick(f.memo(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(f.memo()->text() == opened);
}

void TstMainWindow::loadBeyondFreeMemoryKeepsTheText_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("report");
    QTest::newRow("Open") << "Otevt1"
                          << "tst_main_window|Text exceeds memo capacity.";
    QTest::newRow("the editor job's reload") << "Zaifrovat1"
                                             << "Error|" + qstr(expected_text::WorkLoad);
}

void TstMainWindow::loadBeyondFreeMemoryKeepsTheText() {
    QFETCH(QString, command);
    QFETCH(QString, report);
    Fixture f;
    QVERIFY(f.start());
    // A byte short of what the file and the text of before need together.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "a\r\n";
    const std::string name = f.path("lines.txt");
    writeBytes(QString::fromStdString(name), text);
    f.memo()->replaceText(text);
    f.form.document().Modified = false;
    const std::int64_t need = f.memo()->memoryNeed(std::int64_t(text.size()));
    f.memo()->setFreeMemory([need] { return std::optional<std::int64_t>(need - 1); });

    if (command == QLatin1String("Otevt1"))
        f.dialogs.expectOpen(name);
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.command(command.toLatin1().constData());

    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen), QStringList{report});
    QVERIFY(f.memo()->text() == text);
    QVERIFY(f.memo()->textModel().text() == text);
    QVERIFY(!f.form.document().Modified);
    QVERIFY(!f.form.document().HasFileName);
    QVERIFY(f.memo()->isVisible());
    QVERIFY(!f.memo()->isReadOnly());
}

void TstMainWindow::cipherReloadShowsNoSecondProgress() {
    Fixture f;
    QVERIFY(f.start());
    const std::string text = manyLines(2'000'000);
    f.memo()->replaceText(text);
    f.memo()->setLoadTiming(EveryPiece);
    auto* gauge = f.find<Gauge>("Gauge1");

    // What the window shows while the converted text loads back.
    bool loadingBack = false;
    std::set<int> gaugeWhileLoading;
    bool progressDialog = false;
    // Looked at in every turn the load makes.
    f.memo()->setEventLoopTurn(std::make_shared<LookingTurn>([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            progressDialog =
                progressDialog || (qobject_cast<QProgressDialog*>(window) && window->isVisible());
        if (!f.memo()->isLoading())
            return;
        loadingBack = true;
        gaugeWhileLoading.insert(gauge->value());
    }));
    f.action("Zaifrovat1")->trigger();
    f.memo()->setEventLoopTurn(std::make_shared<QtEventLoopTurn>(MemoEdit::LoadTurnGap));

    // The event loop turned during the reload, and the gauge stood at its end.
    QVERIFY(loadingBack);
    QCOMPARE(gaugeWhileLoading, std::set<int>{100});
    QVERIFY(!progressDialog);
    QVERIFY(f.memo()->text() == testing_support::shiftedLines(text, true));
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no message
}

void TstMainWindow::openHoldsCommandsAndClose() {
    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("big.txt");
    writeBytes(QString::fromStdString(name), manyLines(2'000'000)); // a few pieces
    f.dialogs.expectOpen(name);
    // A turn at every piece, and no progress dialog over the window.
    f.memo()->setLoadTiming({std::chrono::minutes(10)});

    bool visibleAfterClose = false;
    LoadWatcher watcher(f, [&] {
        f.form.windowHandle()->close();
        visibleAfterClose = f.form.isVisible();
        // Typing reaches no text while it loads.
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
    });
    f.command("ToolButton1");

    QVERIFY(watcher.sawLoading);
    QVERIFY(!watcher.anyCommandEnabled);
    QVERIFY(!watcher.memoEditable);
    QVERIFY(visibleAfterClose); // the close waits for the load
    QVERIFY(f.form.isVisible());
    QVERIFY(!f.form.document().Modified);
    QCOMPARE(f.form.document().CurrentFileName, name);
    // Once loaded, the commands and the memo are back, and the close runs as usual.
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(f.toolBar()->isEnabled());
    QVERIFY(!f.memo()->isReadOnly());
    QTRY_VERIFY(!f.form.isVisible());
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no question: nothing was changed
}

void TstMainWindow::openedTextIsTheFilesBytes_data() {
    QTest::addColumn<std::string>("file");
    QTest::addColumn<std::vector<std::size_t>>("reads");

    const std::string odd = std::string("a\0b\xa0"
                                        "c\rd\ne\r\nf\n\rg\r\r\nh\0",
                                        20) +
                            "\xa0\r";
    QTest::newRow("NUL, no-break space, lone CR and LF") << odd << std::vector<std::size_t>{};
    QTest::newRow("the same, a byte per read") << odd << std::vector<std::size_t>{1};
    // Line ends at every offset of the pieces, in a text of many pieces.
    std::string many;
    for (int i = 0; many.size() < 3'000'000; ++i)
        many += std::string(std::size_t(i % 97), char('A' + i % 26)) + "\r\n\r\n\0\xa0"[i % 6];
    QTest::newRow("many pieces") << many << std::vector<std::size_t>{};
    QTest::newRow("many pieces, odd reads") << many << std::vector<std::size_t>{4095, 1, 65537};
}

void TstMainWindow::openedTextIsTheFilesBytes() {
    QFETCH(std::string, file);
    QFETCH(std::vector<std::size_t>, reads);
    Fixture f;
    QVERIFY(f.start());
    f.type("before");
    const std::string name = f.path("odd.txt");
    writeBytes(QString::fromStdString(name), file);
    f.dialogs.expectOpen(name);
    f.answerer.expect(ModalAnswerer::press("&No"));
    velorn::sysfile::seam::splitReads(reads);
    f.action("Otevt1")->trigger();
    velorn::sysfile::seam::reset();

    const std::string expected = withCrLf(file);
    QVERIFY(f.memo()->text() == expected);
    // The widget holds it so, read past the memo's own copy.
    QVERIFY(f.memo()->textModel().text() == expected);
    QVERIFY(f.memo()->characters(0, f.memo()->characterCount()).contains(QChar(0x2400)) ==
            (file.find('\0') != std::string::npos));
    QVERIFY(!f.form.document().Modified);
    QVERIFY(f.form.document().HasFileName);
    QVERIFY(!f.memo()->textModel().canUndo());
    QCOMPARE(f.memo()->caret(), 0);

    // Saved again, the file holds the text with CR LF everywhere.
    f.action("Uloit1")->trigger();
    QVERIFY(readBytes(QString::fromStdString(name)) == expected);
    QVERIFY(f.answerer.allAnswered());
}

void TstMainWindow::openThatFailsKeepsTheText_data() {
    QTest::addColumn<bool>("sparseBeyondCapacity");
    QTest::addColumn<long>("failingRead");
    QTest::addColumn<QString>("report");
    QTest::newRow("too big for the memo") << true << 0L << "Text exceeds memo capacity.";
    QTest::newRow("first read fails") << false << 1L << "I/O error 1117.";
    QTest::newRow("a later read fails") << false << 5L << "I/O error 1117.";
}

void TstMainWindow::openThatFailsKeepsTheText() {
    QFETCH(bool, sparseBeyondCapacity);
    QFETCH(long, failingRead);
    QFETCH(QString, report);
    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("file.txt");
    if (sparseBeyondCapacity) {
        // A sparse file of exactly 2 GiB costs no disk.
        QFile big(QString::fromStdString(name));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(MemoLines::Capacity));
    } else {
        writeBytes(QString::fromStdString(name), manyLines(4'000'000));
        velorn::sysfile::seam::failNth(velorn::sysfile::Operation::Read, failingRead,
                                       velorn::sysfile::Fault::DeviceError);
    }
    f.type("kept");
    f.form.document().Modified = false;
    f.memo()->setCaret(1);
    f.memo()->setCaret(3, true);
    const MemoPlace place = placeIn(*f.memo());
    f.dialogs.expectOpen(name);
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.action("Otevt1")->trigger();
    velorn::sysfile::seam::reset();

    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen), QStringList{"tst_main_window|" + report});
    QCOMPARE(f.memo()->text(), std::string("kept"));
    QCOMPARE(f.memo()->textModel().text(), std::string("kept"));
    QVERIFY(!f.form.document().Modified);
    QVERIFY(!f.form.document().HasFileName);
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(!f.memo()->isReadOnly());
    // As after Zrušit: the place and the history are the user's own.
    QVERIFY(placeIn(*f.memo()) == place);
    f.memo()->setFocus();
    QTest::keyClick(f.memo(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(f.memo()->text().empty());
}

void TstMainWindow::windowDeletedDuringOpen() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.txt"));
    writeBytes(name, manyLines(2'000'000)); // a few pieces, and a turn after each
    DeclaredDialogs declared;
    declared.dialogs.expectOpen(name.toStdString());
    declared.answerer.expect(ModalAnswerer::closeWindow());
    QPointer<MainWindow> form = new MainWindow(nullptr, declared.dialogs);
    form->show();
    QVERIFY(QTest::qWaitFor([&] { return form->document().CloseAllowed; }, 5000));

    // Deleted in the load's first turn of the event loop.
    auto* memo = form->findChild<MemoEdit*>(QStringLiteral("Memo1"));
    memo->setEventLoopTurn(std::make_shared<LookingTurn>([&] {
        if (form && form->jobRunning())
            delete form.data();
    }));
    form->findChild<QAction*>(QStringLiteral("Otevt1"))->trigger();
    QVERIFY(!form);
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        QVERIFY(!qobject_cast<QProgressDialog*>(window));
    declared.check();
}

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
