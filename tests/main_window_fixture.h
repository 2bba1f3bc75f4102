#pragma once

// What the main window's tests share: the fixture that starts the window with its
// dialogs declared, the watchers of a load, and the texts they type and open.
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
#include <QDir>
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

namespace main_window_testing {

using namespace velorn;
using testing_support::readBytes;
using testing_support::shifted;
using testing_support::shiftedLines;
using testing_support::writeBytes;

inline QString qstr(const std::string& utf8) {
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
        return QTest::qWaitFor([&] { return form.startFinished(); }, 5000);
    }

    // Starts the window and makes it the active one, as the user's window is: the window's
    // keys work in the active window only. The focus is in the memo.
    bool startActive() {
        if (!start())
            return false;
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return false;
        memo()->setFocus();
        return true;
    }

    // The memo holds `text` unmodified: the file `name` in the test's folder, written with
    // it and opened as the user opens it.
    void holdOpened(const char* name, const std::string& text) {
        testing_support::writeBytes(dir.filePath(QString::fromLatin1(name)), text);
        dialogs.expectOpen(path(name));
        action("Otevt1")->trigger();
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

inline QString accessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

inline QString accessibleDescription(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Description) : QString();
}

// How the font dialog is left.
enum class FontDialogEnd { OkButton, CancelButton, EscapeKey, EnterInSize, EnterInFaces };

// Answers the font dialog: notes the font it starts with, then picks `font` and the
// colour at `colorIndex`, and leaves the dialog by `end`.
inline ModalAnswerer::Answer chooseFont(QFont* startedWith, const QFont& font, int colorIndex,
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
        ModalAnswerer::verifyClosed(dialog, QStringLiteral("its answer"));
    };
}

// How a question is answered: a button by its caption, "Esc", or "close" for its close box.
inline ModalAnswerer::Answer answerBy(const QString& how) {
    if (how == QLatin1String("Esc"))
        return ModalAnswerer::key(Qt::Key_Escape);
    if (how == QLatin1String("close"))
        return ModalAnswerer::closeWindow();
    return ModalAnswerer::press(how);
}

// Answers Qt's save dialog with `name` in `folder`, as a user types it.
inline ModalAnswerer::Answer saveDialogChooses(const QString& folder, const QString& name) {
    return ModalAnswerer::typeFileName(QDir(folder).filePath(name), [](QFileDialog& dialog) {
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        // Qt would ask before an existing file is chosen; the program asks itself.
        QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    });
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
        f.form.setLoadTurn(std::make_shared<LookingTurn>([this] { look(); }));
    }
    ~LoadWatcher() override {
        qApp->removeEventFilter(this);
        f_.form.setLoadTurn(std::make_shared<QtEventLoopTurn>(MainWindow::LoadTurnGap));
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
        if (!f_.form.session().isLoading())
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
inline std::string manyLines(std::size_t bytes) {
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

inline MemoPlace placeIn(const MemoEdit& memo) {
    return {memo.caret(), memo.anchor(), memo.verticalScrollBar()->value(),
            memo.horizontalScrollBar()->value()};
}

// Scrolls into a text long and wide enough for both scroll bars, and selects there.
inline MemoPlace standSomewhere(MemoEdit& memo) {
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
    memo.horizontalScrollBar()->setValue(memo.horizontalScrollBar()->maximum() / 3);
    const std::int64_t at = memo.positionAt(memo.viewport()->rect().center());
    memo.setCaret(at - 5);
    memo.setCaret(at, true);
    return placeIn(memo);
}

// A load that turns the event loop at every piece, its progress shown from the start.
constexpr std::chrono::milliseconds EveryPiece{0};

// The load rules, written apart from the code under test: every line end becomes CR LF.
inline std::string withCrLf(const std::string& bytes) {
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

} // namespace main_window_testing
