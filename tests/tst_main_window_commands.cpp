// The main window's commands: New, Open, Save, Save As and the ciphers, as the user
// gives them through the menus and the toolbar.
#include "tests/main_window_fixture.h"

using namespace main_window_testing;

// Qt Test runs the private slots in declaration order and feeds a slot from the _data slot of the
// same name, once per row. Each test builds its own Fixture, so no text, file or queued answer
// carries over to the next row. The common pattern is to queue answers and dialog results first,
// trigger the command, then check what was shown and what the document became. The queueing must
// come first because a modal window holds up the command until it is answered.
class TstMainWindowCommands : public QObject {
    Q_OBJECT

private slots:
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
};

void TstMainWindowCommands::documentCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("saves");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("answer");

    // The parts are class, title and text joined by bars, the form in which summaries() reports a
    // window.
    const QString ask = "QMessageBox|Confirm|" + qstr(expected_text::SaveQuestion);
    // A modified, unnamed document; every question answered No, every dialog cancelled.
    QTest::newRow("Nov1") << "Nov1" << 0 << 0 << QStringList{ask} << ""
                          << "&No";
    // New answered No drops the text, so textAfter is empty. The toolbar button must behave
    // exactly as the menu item does.
    QTest::newRow("ToolButton4") << "ToolButton4" << 0 << 0 << QStringList{ask} << ""
                                 << "&No";
    // No lets Open go on to its file dialog. That dialog is cancelled, so "abc" survives even
    // though the question was answered No.
    QTest::newRow("Otevt1") << "Otevt1" << 1 << 0 << QStringList{ask} << "abc"
                            << "&No";
    QTest::newRow("ToolButton1") << "ToolButton1" << 1 << 0 << QStringList{ask} << "abc"
                                 << "&No";
    // Save on an unnamed document has no file to write to, so it brings up the save dialog, as
    // Save As does, and asks no question first.
    QTest::newRow("Uloit1") << "Uloit1" << 0 << 1 << QStringList{} << "abc"
                            << "";
    QTest::newRow("ToolButton2") << "ToolButton2" << 0 << 1 << QStringList{} << "abc"
                                 << "";
    QTest::newRow("Uloitjako1") << "Uloitjako1" << 0 << 1 << QStringList{} << "abc"
                                << "";
    // Esc and the question's close box call New and Open off: the text stays, no dialog.
    for (const char* how : {"Esc", "close"}) {
        // Four commands and two ways out give eight rows. The Save commands are left out because
        // they show no question to dismiss.
        for (const char* command : {"Nov1", "ToolButton4", "Otevt1", "ToolButton1"})
            QTest::addRow("%s, %s", command, how)
                << command << 0 << 0 << QStringList{ask} << "abc" << how;
    }
}

void TstMainWindowCommands::documentCommands() {
    QFETCH(QString, command);
    QFETCH(int, opens);
    QFETCH(int, saves);
    QFETCH(QStringList, boxes);
    QFETCH(QString, textAfter);
    QFETCH(QString, answer);

    // Declared inside the test, so every row starts with a new window and an empty record of what
    // was seen.
    Fixture f;
    QVERIFY(f.start());
    f.type("abc");
    // One answer is queued per expected box; rows with an empty list queue none, and their empty
    // answer is never used.
    for (int i = 0; i < boxes.size(); ++i)
        f.answerer.expect(answerBy(answer));
    // An empty optional stands for a cancelled dialog.
    if (opens)
        f.dialogs.expectOpen(std::nullopt);
    if (saves)
        f.dialogs.expectSave(std::nullopt);

    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // for the whole call.
    f.command(command.toLatin1().constData());
    QVERIFY(f.answerer.allAnswered());
    // The first window seen is the splash window from start(), so mid(1) leaves just what the
    // command brought up.
    QCOMPARE(summaries(f.answerer.seen).mid(1), boxes);
    QCOMPARE(f.dialogs.opened, opens);
    QCOMPARE(f.dialogs.saved, saves);
    QCOMPARE(f.dialogs.unexpected, QStringList{});
    QCOMPARE(QString::fromStdString(f.memo()->text()), textAfter);
    // The document stays modified exactly when the text survives: after New with No it is empty
    // and unmodified, while a cancelled dialog leaves "abc" still unsaved.
    QCOMPARE(f.form.session().isModified(), !textAfter.isEmpty());
}

void TstMainWindowCommands::enteredTextIsSavedAsShown() {
    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("dopis.txt");
    // The length is given because the NUL would otherwise end the string after "a".
    writeBytes(QString::fromStdString(name), std::string("a\0b", 3));
    f.dialogs.expectOpen(name);
    f.action("Otevt1")->trigger();
    f.memo()->setFocus();
    // The caret goes to the end so that the typed characters follow the "b" from the file.
    QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
    // Typed: a letter the table lacks, the symbol that shows NUL, and a Czech one.
    QTest::sendKeyEvent(QTest::Click, f.memo(), Qt::Key_unknown, QStringLiteral("ж␀ž"), {});
    // The file's own NUL stays a NUL, but the typed symbol for it becomes a question mark, as does
    // the letter outside the table. The last letter becomes the single byte 9E, so six characters
    // on screen make six bytes on disk.
    const std::string shown("a\0b??\x9e", 6);
    QCOMPARE(f.memo()->characters(0, f.memo()->characterCount()), QStringLiteral("a␀b??ž"));
    QVERIFY(f.form.session().isModified());
    f.action("Uloit1")->trigger();
    QCOMPARE(readBytes(QString::fromStdString(name)), shown);
    QVERIFY(!f.form.session().isModified());
    QVERIFY(f.answerer.allAnswered());
}

void TstMainWindowCommands::saveAsAsksBeforeReplacing_data() {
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
    // Esc and the close box must count as No: the old file stays as it was.
    QTest::newRow("the final name exists, closed") << "a"
                                                   << "close" << false;
    QTest::newRow("chosen with the suffix, Yes") << "a.txt"
                                                 << "&Yes" << true;
    // Choosing "c" leads to "c.txt", which does not exist, so no question is due although a file
    // named "c" is there.
    QTest::newRow("only the chosen name exists") << "c"
                                                 << "" << true;
}

void TstMainWindowCommands::saveAsAsksBeforeReplacing() {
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

    // Here Qt's own save dialog runs instead of a prepared result, so its behaviour about existing
    // names is tested too. The answers are queued in the order the windows appear: file dialog,
    // question, then the message about the saved file.
    f.dialogs.expectQt(Dialogs::FileKind::Save);
    f.answerer.expect(saveDialogChooses(folder, chosen));
    if (!answer.isEmpty())
        f.answerer.expect(answerBy(answer));
    // Both "a" and "a.txt" end at "a.txt"; the expected question and message name this final path,
    // not what was chosen.
    const QString target = chosen == QLatin1String("c") ? f.dir.filePath("c.txt") : a;
    if (written)
        f.answerer.expect(ModalAnswerer::press("OK"));
    f.action("Uloitjako1")->trigger();

    QVERIFY(f.answerer.allAnswered());
    QStringList boxes;
    if (!answer.isEmpty())
        boxes << "Confirm|" + qstr(expected_text::replaceQuestion(target.toStdString()));
    if (written)
        boxes << "tst_main_window_commands|" + qstr(expected_text::SavedTo) + target;
    // Only the program's question: Qt's dialog asks nothing of its own.
    QCOMPARE(messageSummaries(f.answerer.seen), boxes);
    QCOMPARE(readBytes(target), std::string(written ? "new" : "old"));
    // "c" must keep its content even in the row that chooses it, since the text goes to "c.txt".
    QCOMPARE(readBytes(c), std::string("old"));
    const EditorSession& session = f.form.session();
    QCOMPARE(session.isModified(), !written);
    // A refused replacement leaves the document unnamed as well as modified, so the refused name
    // must not stick.
    QCOMPARE(session.hasFileName(), written);
    // A saved text closes without a question.
    if (written)
        QVERIFY(f.form.session().mayClose());
}

void TstMainWindowCommands::memoChangesMarkTheDocument() {
    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("dopis.txt");
    // In Windows-1250, as the editor writes it: a UTF-8 file would be asked about first.
    writeBytes(QString::fromStdString(name), "V\xE1\x9E"
                                             "en\xFD pane\r\n");
    f.dialogs.expectOpen(name);
    f.action("Otevt1")->trigger();
    // Filling the memo from a file must not count as an edit by the user.
    QVERIFY(!f.form.session().isModified());
    QCOMPARE(f.form.session().boundFile(), name);

    f.type("x");
    QVERIFY(f.form.session().isModified());
    QVERIFY(f.form.session().hasFileName());

    // Save writes to the bound file without a dialog.
    f.command("ToolButton2");
    QCOMPARE(f.dialogs.saved, 0);
    QVERIFY(!f.form.session().isModified());
    // After saving, the file holds the memo's full text, including the typed "x", byte for byte.
    QCOMPARE(readBytes(QString::fromStdString(name)), f.memo()->text());
}

void TstMainWindowCommands::cipherCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("Zaifrovat1") << "Zaifrovat1" << true;
    QTest::newRow("ToolButton5") << "ToolButton5" << true;
    QTest::newRow("Deifrovat1") << "Deifrovat1" << false;
    QTest::newRow("ToolButton6") << "ToolButton6" << false;
}

void TstMainWindowCommands::cipherCommands() {
    QFETCH(QString, command);
    QFETCH(bool, encrypt);
    Fixture f;
    QVERIFY(f.start());
    // The document starts unmodified, so the modified mark checked later can come only from the
    // cipher.
    f.holdOpened("hello.txt", "Hello world");
    QVERIFY(!f.form.session().isModified());

    f.command(command.toLatin1().constData());
    // The input has no final line break, but the result ends with one.
    QCOMPARE(f.memo()->text(), shifted("Hello world", encrypt) + "\r\n");
    QVERIFY(f.form.session().isModified());
    QVERIFY(f.memo()->isVisible());
    // Once the job is over, the window must be usable again: memo visible, menus, their items and
    // the toolbar enabled.
    QVERIFY(!f.form.cipherJobRunning());
    const auto* fileMenu = f.form.findChild<QMenu*>(QStringLiteral("Soubor1"));
    QVERIFY(fileMenu);
    QVERIFY(!fileMenu->actions().isEmpty()); // so that the loop checks something
    for (const QAction* item : fileMenu->actions())
        QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
    // These are the menu bar's top-level entries, which have an enabled state separate from the
    // items inside a menu.
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(f.toolBar()->isEnabled());
    // The one window seen is the splash window.
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no message
}

void TstMainWindowCommands::cipherKeepsTextWithByte26() {
    Fixture f;
    QVERIFY(f.start());
    // The literal is split because "d" is a hex digit and would otherwise be read as part of the
    // escape. The byte 1A is 26, placed after a complete line so that the refusal has to cover
    // text beyond the first line.
    const std::string text = "jedna\r\n\x1a"
                             "dva";
    f.holdOpened("byte26.txt", text);
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.action("Zaifrovat1")->trigger();
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen),
             QStringList{"Error|" + qstr(expected_text::Byte26)});
    // The refusal leaves everything as it was: no partly converted text and no modified mark.
    QCOMPARE(f.memo()->text(), text);
    QVERIFY(!f.form.session().isModified());
    QVERIFY(f.memo()->isVisible());
}

void TstMainWindowCommands::otherWindowsOpenFresh() {
    Fixture f;
    QVERIFY(f.start());
    // Each window is closed before the next command is given, as trigger() returns only after the
    // modal window has gone. The About window is opened twice to show that closing it does not
    // prevent a second opening.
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

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is defined in
// this source file, so the generated moc code has to be included after it.
QTEST_MAIN(TstMainWindowCommands)
#include "tst_main_window_commands.moc"
