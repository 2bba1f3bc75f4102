// The main window's session: the first activation, the close query by every way of
// closing, the end of the desktop session, and the jobs that hold a close.
#include "tests/main_window_fixture.h"

using namespace main_window_testing;

class TstMainWindowSession : public QObject {
    Q_OBJECT

private:
    // The text a session end kept for the next start, which goes now; none when nothing
    // was kept. At most one is.
    static std::optional<std::string> takeKeptText() {
        std::vector<LeftRecord> left = findLeftRecords();
        if (left.empty())
            return std::nullopt;
        if (left.size() != 1)
            return "more than one record";
        const RecoveredText found = left.front().read();
        left.front().remove();
        return found.text;
    }

private slots:
    void activationRunsOnce();
    void closeQuery_data();
    void closeQuery();
    void sessionEndWithoutLeaveToAsk();
    void uncaughtErrorShowsOneReport();
    void openPipeAndSaveLinkedFile();
    void cipherJobHoldsCommandsAndClose();
    void fileJobHoldsTheSessionEnd_data();
    void fileJobHoldsTheSessionEnd();
};

void TstMainWindowSession::activationRunsOnce() {
    Fixture f;
    QVERIFY(f.start());
    QCOMPARE(f.answerer.seen.size(), size_t(1));
    QCOMPARE(f.answerer.seen.front().className, QStringLiteral("velorn::SplashWindow"));
    const EditorSession& session = f.form.session();
    QVERIFY(f.form.startFinished() && !session.isModified() && !session.hasFileName());

    f.type("abc");
    QVERIFY(session.isModified());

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
    QVERIFY(session.isModified());
    QCOMPARE(f.memo()->text(), std::string("abc"));
}

enum class ClosePath { Menu, CloseBox, SessionEnd };
Q_DECLARE_METATYPE(ClosePath)

void TstMainWindowSession::closeQuery_data() {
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

void TstMainWindowSession::closeQuery() {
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
        QCOMPARE(f.form.session().boundFile(), name);
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
    }
    f.type("new");
    QVERIFY(f.form.session().isModified());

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
        QVERIFY(f.form.session().isModified());
    QCOMPARE(f.dialogs.saved, yes && !bound ? 1 : 0);
    if (!closes) {
        // Nothing was lost: the text is still there, still to be saved.
        QVERIFY(f.form.session().isModified());
        QVERIFY(f.memo()->text().find("new") != std::string::npos);
    }
}

void TstMainWindowSession::sessionEndWithoutLeaveToAsk() {
    // The session manager this platform gives has no leave to ask: a modified document
    // is kept for the next start and the program ends, as an unmodified one does.
    auto* manager = qApp->findChild<QSessionManager*>();
    if (!manager)
        QSKIP("this platform gives the application no session manager");
    if (manager->allowsInteraction())
        QSKIP("this session manager allows questions; closeQuery covers that");

    for (const bool modified : {true, false}) {
        Fixture f;
        QVERIFY(f.start());
        f.holdOpened("session.txt", "");
        if (modified)
            f.type("abc");
        emit qApp->commitDataRequest(*manager);
        QVERIFY(!f.form.isVisible());
        QCOMPARE(f.answerer.seen.size(), size_t(1)); // no question
        QCOMPARE(takeKeptText(), modified ? std::optional<std::string>("abc") : std::nullopt);
    }
}

void TstMainWindowSession::uncaughtErrorShowsOneReport() {
    Fixture f;
    QVERIFY(f.start());
    const std::string missing = f.path("chybí.txt");
    f.dialogs.expectOpen(missing);
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.command("ToolButton1");
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(summaries(f.answerer.seen).mid(1),
             QStringList{"QMessageBox|tst_main_window_session|Cannot open file " +
                         QString::fromStdString(missing) + "."});
    QCOMPARE(f.answerer.seen.back().icon, QMessageBox::Critical);
    QVERIFY(!f.form.session().hasFileName());

    // The program goes on: the next command works.
    const std::string present = f.path("je.txt");
    writeBytes(QString::fromStdString(present), "obsah");
    f.dialogs.expectOpen(present);
    f.action("Otevt1")->trigger();
    QCOMPARE(f.memo()->text(), std::string("obsah"));
    QVERIFY(f.form.session().hasFileName());
    QCOMPARE(f.answerer.seen.size(), size_t(2));
}

void TstMainWindowSession::openPipeAndSaveLinkedFile() {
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
             QStringList{"QMessageBox|tst_main_window_session|Cannot open file " +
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
    QVERIFY(!f.form.session().isModified());
    if (attribute) {
        char value[8] = {};
        QCOMPARE(::getxattr(file.c_str(), "user.velorn", value, sizeof value), ssize_t(3));
        QCOMPARE(std::string(value), std::string("ano"));
    }
}

void TstMainWindowSession::cipherJobHoldsCommandsAndClose() {
    Fixture f;
    QVERIFY(f.start());
    // Every line turns the event loop, so that a short job holds the probe.
    f.form.setEventLoopTurnGap(std::chrono::milliseconds(0));
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "Radek textu, ktery se sifruje po jednom.\r\n";
    f.holdOpened("job.txt", text);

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

void TstMainWindowSession::fileJobHoldsTheSessionEnd_data() {
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("leave to ask: called off") << true << false << false << false;
    QTest::newRow("leave to ask, modified: called off, no question")
        << true << true << false << false;
    QTest::newRow("no leave: ends once the job has returned") << false << false << true << false;
    QTest::newRow("no leave, modified: kept, ends once the job has returned")
        << false << true << true << false;
    // The same through the session manager this platform gives.
    QTest::newRow("commitDataRequest, no leave: ends after the job")
        << false << false << true << true;
}

void TstMainWindowSession::fileJobHoldsTheSessionEnd() {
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
    // Without leave to ask, a modified text is kept for the next start.
    QCOMPARE(takeKeptText(),
             modified && !mayAsk ? std::optional<std::string>("abc") : std::nullopt);
}

QTEST_MAIN(TstMainWindowSession)
#include "tst_main_window_session.moc"
