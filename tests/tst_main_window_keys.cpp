// The main window at the keyboard, through real key events: Alt and the access keys open
// the menus and choose their items, never typing into the memo; AltGr types; the file
// commands' keys do what their items do and are held while a job runs.
#include "tests/allocation_limit.h"
#include "tests/main_window_fixture.h"

using namespace main_window_testing;

namespace {

// Presses and releases one key at `widget`, with the text the keyboard gives it, as the
// platform delivers it: shortcuts first, then the focused widget.
void press(QWidget* widget, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
    QTest::sendKeyEvent(QTest::Click, widget, key, text, modifiers);
}

// Which of the window's commands ran, in order, by their items' names.
struct CommandLog {
    explicit CommandLog(const MainWindow& form) {
        const auto actions = form.findChildren<QAction*>(Qt::FindDirectChildrenOnly);
        for (QAction* action : actions)
            QObject::connect(action, &QAction::triggered, action,
                             [this, action] { ran << action->objectName(); });
    }
    QStringList ran;
};

// What a command brings up once its access key chose it, and how the test answers it.
enum class Brings { Nothing, OpenDialog, SaveDialog, PrintDialog, Window, Closes };

} // namespace

Q_DECLARE_METATYPE(Brings)

class TstMainWindowKeys : public QObject {
    Q_OBJECT

private slots:
    void accessKeys_data();
    void accessKeys();
    void altNeverTypes_data();
    void altNeverTypes();
    void commandKeys_data();
    void commandKeys();
    void commandKeysHeldDuringJobs_data();
    void commandKeysHeldDuringJobs();
    void editBeyondMemoryReportsAsOpenDoes();
};

void TstMainWindowKeys::accessKeys_data() {
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<QString>("menuText");
    // The item's access key inside the opened menu; none for a menu bar item of its own.
    QTest::addColumn<int>("itemKey");
    QTest::addColumn<QString>("item");
    QTest::addColumn<Brings>("brings");

    const auto soubor = [](const char* row, Qt::Key key, const char* item, Brings brings) {
        QTest::newRow(row) << int(Qt::Key_S) << "s" << int(key) << item << brings;
    };
    soubor("Alt+S, N", Qt::Key_N, "Nov1", Brings::Nothing);
    soubor("Alt+S, O", Qt::Key_O, "Otevt1", Brings::OpenDialog);
    soubor("Alt+S, T", Qt::Key_T, "Tisk1", Brings::PrintDialog);
    soubor("Alt+S, U", Qt::Key_U, "Uloit1", Brings::SaveDialog);
    soubor("Alt+S, J", Qt::Key_J, "Uloitjako1", Brings::SaveDialog);
    soubor("Alt+S, Z", Qt::Key_Z, "Zavt1", Brings::Closes);
    const auto upravy = [](const char* row, Qt::Key key, const char* item, Brings brings) {
        QTest::newRow(row) << int(Qt::Key_Uacute) << "ú" << int(key) << item << brings;
    };
    upravy("Alt+Ú, N", Qt::Key_N, "Panelnstroj1", Brings::Nothing);
    upravy("Alt+Ú, P", Qt::Key_P, "Psmo1", Brings::Window);
    upravy("Alt+Ú, Z", Qt::Key_Z, "Zaifrovat1", Brings::Nothing);
    upravy("Alt+Ú, D", Qt::Key_D, "Deifrovat1", Brings::Nothing);
    upravy("Alt+Ú, V", Qt::Key_V, "Spusitifrovnvelkchsoubor1", Brings::Window);
    upravy("Alt+Ú, H", Qt::Key_H, "Hledat1", Brings::Nothing);
    upravy("Alt+Ú, J", Qt::Key_J, "Najtdal1", Brings::Nothing);
    upravy("Alt+Ú, C", Qt::Key_C, "Najtpedchoz1", Brings::Nothing);
    upravy("Alt+Ú, R", Qt::Key_R, "Nahradit1", Brings::Nothing);
    upravy("Alt+Ú, E", Qt::Key_E, "Pejtnadek1", Brings::Window);
    QTest::newRow("Alt+A") << int(Qt::Key_A) << "a" << 0 << "About1" << Brings::Window;
}

// Alt with a menu's access key opens that menu, from the memo; the item's access key then
// runs that item's command, and nothing is typed.
void TstMainWindowKeys::accessKeys() {
    QFETCH(int, menuKey);
    QFETCH(QString, menuText);
    QFETCH(int, itemKey);
    QFETCH(QString, item);
    QFETCH(Brings, brings);

    Fixture f;
    QVERIFY(f.startActive());
    f.memo()->setFocus();
    CommandLog log(f.form);
    switch (brings) {
    case Brings::OpenDialog:
        f.dialogs.expectOpen(std::nullopt);
        break;
    case Brings::SaveDialog:
        f.dialogs.expectSave(std::nullopt);
        break;
    case Brings::PrintDialog:
        f.dialogs.expectPrint(std::nullopt);
        break;
    case Brings::Window:
        f.answerer.expect(ModalAnswerer::closeWindow());
        break;
    case Brings::Nothing:
    case Brings::Closes:
        break;
    }

    press(f.memo(), Qt::Key(menuKey), menuText, Qt::AltModifier);
    if (itemKey != 0) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->menuAction()->text().remove(QLatin1Char('&')).at(0).toLower(),
                 menuText.at(0));
        press(menu, Qt::Key(itemKey), QKeySequence(itemKey).toString().toLower(), {});
        QTRY_VERIFY(!menu->isVisible());
    }
    QCOMPARE(log.ran, QStringList{item});
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(f.dialogs.unexpected, QStringList{});
    QCOMPARE(f.form.isVisible(), brings != Brings::Closes);
    QCOMPARE(f.memo()->characters(0, f.memo()->characterCount()), QString());
}

void TstMainWindowKeys::altNeverTypes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed");

    const int alt = Qt::AltModifier;
    QTest::newRow("Alt+S, a menu's") << int(Qt::Key_S) << "s" << alt << "";
    QTest::newRow("Alt+Ú, a menu's") << int(Qt::Key_Uacute) << "ú" << alt << "";
    QTest::newRow("Alt+X, no menu's") << int(Qt::Key_X) << "x" << alt << "";
    QTest::newRow("Alt+Shift+Ř, no menu's")
        << int(Qt::Key_unknown) << "Ř" << int(Qt::AltModifier | Qt::ShiftModifier) << "";
    QTest::newRow("Alt+1, no menu's") << int(Qt::Key_1) << "1" << alt << "";
    // AltGr as a group switch, as X11 and Wayland give it.
    const int group = Qt::GroupSwitchModifier;
    QTest::newRow("AltGr+Q") << int(Qt::Key_Backslash) << "\\" << group << "\\";
    QTest::newRow("AltGr+E") << int(Qt::Key_unknown) << "€" << group << "€";
    QTest::newRow("AltGr+V") << int(Qt::Key_At) << "@" << group << "@";
    QTest::newRow("AltGr+B") << int(Qt::Key_BraceLeft) << "{" << group << "{";
    // AltGr as Ctrl and Alt together, as Windows gives it.
    const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    QTest::newRow("Ctrl+Alt+Q") << int(Qt::Key_Q) << "\\" << ctrlAlt << "\\";
    QTest::newRow("Ctrl+Alt+W") << int(Qt::Key_W) << "|" << ctrlAlt << "|";
    QTest::newRow("Ctrl+Alt+F") << int(Qt::Key_F) << "[" << ctrlAlt << "[";
    // The rest as before.
    QTest::newRow("s") << int(Qt::Key_S) << "s" << 0 << "s";
    QTest::newRow("Shift+Ú") << int(Qt::Key_Uacute) << "Ú" << int(Qt::ShiftModifier) << "Ú";
    QTest::newRow("Ctrl+X is no text") << int(Qt::Key_X) << "x" << int(Qt::ControlModifier) << "";
}

void TstMainWindowKeys::altNeverTypes() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);

    Fixture f;
    QVERIFY(f.startActive());
    f.type("ody");
    press(f.memo(), Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    QCOMPARE(f.memo()->characters(0, f.memo()->characterCount()), "ody" + typed);
}

void TstMainWindowKeys::commandKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("saves");
    QTest::addColumn<int>("prints");
    QTest::addColumn<bool>("closes");

    // A modified, unnamed document, as with the items: the same question first where the
    // item asks it, every dialog cancelled.
    QTest::newRow("Ctrl+N, No") << "Ctrl+N"
                                << "&No"
                                << "Nov1" << 0 << 0 << 0 << false;
    QTest::newRow("Ctrl+N, Esc") << "Ctrl+N"
                                 << "Esc"
                                 << "Nov1" << 0 << 0 << 0 << false;
    QTest::newRow("Ctrl+O, No") << "Ctrl+O"
                                << "&No"
                                << "Otevt1" << 1 << 0 << 0 << false;
    QTest::newRow("Ctrl+O, Esc") << "Ctrl+O"
                                 << "Esc"
                                 << "Otevt1" << 0 << 0 << 0 << false;
    QTest::newRow("Ctrl+S") << "Ctrl+S"
                            << ""
                            << "Uloit1" << 0 << 1 << 0 << false;
    QTest::newRow("Ctrl+Shift+S") << "Ctrl+Shift+S"
                                  << ""
                                  << "Uloitjako1" << 0 << 1 << 0 << false;
    QTest::newRow("Ctrl+P") << "Ctrl+P"
                            << ""
                            << "Tisk1" << 0 << 0 << 1 << false;
    QTest::newRow("Ctrl+Q, No") << "Ctrl+Q"
                                << "&No"
                                << "Zavt1" << 0 << 0 << 0 << true;
    QTest::newRow("Ctrl+Q, Esc") << "Ctrl+Q"
                                 << "Esc"
                                 << "Zavt1" << 0 << 0 << 0 << false;
}

// Each key, pressed in the memo, runs its item's command with the same questions.
void TstMainWindowKeys::commandKeys() {
    QFETCH(QString, key);
    QFETCH(QString, answer);
    QFETCH(QString, item);
    QFETCH(int, opens);
    QFETCH(int, saves);
    QFETCH(int, prints);
    QFETCH(bool, closes);

    Fixture f;
    QVERIFY(f.startActive());
    f.type("abc");
    CommandLog log(f.form);
    if (!answer.isEmpty())
        f.answerer.expect(answerBy(answer));
    if (opens)
        f.dialogs.expectOpen(std::nullopt);
    if (saves)
        f.dialogs.expectSave(std::nullopt);
    if (prints)
        f.dialogs.expectPrint(std::nullopt);

    QTest::keySequence(f.memo(), QKeySequence(key));
    QCOMPARE(log.ran, QStringList{item});
    QVERIFY(f.answerer.allAnswered());
    const QStringList asked = summaries(f.answerer.seen).mid(1);
    if (answer.isEmpty())
        QCOMPARE(asked, QStringList{});
    else
        QCOMPARE(asked, QStringList{"QMessageBox|Confirm|" + qstr(expected_text::SaveQuestion)});
    QCOMPARE(f.dialogs.opened, opens);
    QCOMPARE(f.dialogs.saved, saves);
    QCOMPARE(f.dialogs.printed, prints);
    QCOMPARE(f.dialogs.unexpected, QStringList{});
    QCOMPARE(f.form.isVisible(), !closes);
    // The key typed nothing; only New, answered No, emptied the memo.
    const bool emptied = item == QLatin1String("Nov1") && answer == QLatin1String("&No");
    QCOMPARE(f.memo()->characters(0, f.memo()->characterCount()),
             emptied ? QString() : QStringLiteral("abc"));
}

void TstMainWindowKeys::commandKeysHeldDuringJobs_data() {
    QTest::addColumn<QString>("job");
    QTest::newRow("a load") << "Otevt1";
    QTest::newRow("the editor cipher job") << "Zaifrovat1";
    QTest::newRow("a print") << "Tisk1";
}

// While a job runs, its items are held, and so are their keys: none of them runs, no
// dialog comes, and nothing is typed.
void TstMainWindowKeys::commandKeysHeldDuringJobs() {
    QFETCH(QString, job);

    Fixture f;
    QVERIFY(f.startActive());
    f.form.setEventLoopTurnGap(std::chrono::milliseconds(0));
    f.form.setLoadProgressDelay(std::chrono::hours(1));
    f.form.setPrintProgressDelay(std::chrono::hours(1));
    const std::string text = manyLines(4 << 20);
    if (job == QLatin1String("Otevt1")) {
        writeBytes(f.dir.filePath(QStringLiteral("big.txt")), text);
        f.dialogs.expectOpen(f.path("big.txt"));
    } else {
        f.holdOpened("big.txt", text);
        if (job == QLatin1String("Tisk1"))
            f.dialogs.expectPrint(f.dir.filePath(QStringLiteral("print.pdf")));
    }
    f.memo()->setFocus();

    CommandLog log(f.form);
    bool pressedDuringJob = false;
    const auto pressEveryKey = [&] {
        pressedDuringJob = f.form.jobRunning();
        for (const char* key : {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+P", "Ctrl+Q",
                                "Ctrl+F", "F3", "Shift+F3", "Ctrl+H", "Ctrl+G"})
            QTest::keySequence(f.memo(), QKeySequence(QString::fromLatin1(key)));
    };
    // Early in the job, at a turn of the event loop: a load's own turn, or the first one
    // the cipher job and the print make.
    std::optional<LoadWatcher> watcher;
    if (job == QLatin1String("Otevt1"))
        watcher.emplace(f, pressEveryKey);
    else
        QTimer::singleShot(0, &f.form, pressEveryKey);
    f.action(job.toLatin1().constData())->trigger();
    QVERIFY(pressedDuringJob);
    QCOMPARE(log.ran, QStringList{job});
    QCOMPARE(f.dialogs.unexpected, QStringList{});
    QVERIFY(f.form.isVisible());
    QVERIFY(f.answerer.allAnswered());
    // No find opened its bar.
    QVERIFY(f.find<QWidget>("SearchBar")->isHidden());
    // Held only while the job ran.
    QVERIFY(!f.form.jobRunning());
    for (const char* menu : {"Soubor1", "pravy1"})
        for (const QAction* item : f.find<QMenu>(menu)->actions())
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
}

// An edit that finds no memory says so as Open does: the default error report, its text
// with the full stop.
void TstMainWindowKeys::editBeyondMemoryReportsAsOpenDoes() {
    Fixture f;
    QVERIFY(f.startActive());
    f.type("ab");
    QApplication::clipboard()->setText(QString(2'000'000, u'x'));
    f.answerer.expect(ModalAnswerer::press(QStringLiteral("OK")));
    {
        const testing_support::AllocationLimit limit(1'000'000);
        QTest::keySequence(f.memo(), QKeySequence(QKeySequence::Paste));
    }
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen),
             QStringList{QStringLiteral("tst_main_window_keys|Text exceeds memo capacity.")});
    QCOMPARE(f.memo()->text(), std::string("ab"));
}

QTEST_MAIN(TstMainWindowKeys)
#include "tst_main_window_keys.moc"
