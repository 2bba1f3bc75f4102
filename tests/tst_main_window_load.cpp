// The main window's Open of a file: its progress, Zrušit, the capacity check, the commands
// held meanwhile, the bytes as the file has them, and a window deleted mid-load.
#include "tests/main_window_fixture.h"

using namespace main_window_testing;

class TstMainWindowLoad : public QObject {
    Q_OBJECT

private slots:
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

void TstMainWindowLoad::openShowsProgressOnlyWhenSlow_data() {
    QTest::addColumn<std::size_t>("size");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("shown");
    QTest::newRow("small file") << std::size_t(4000)
                                << int(DialogLoadProgress::DefaultDelay.count()) << false;
    QTest::newRow("faster than the delay") << std::size_t(2'000'000) << 600'000 << false;
    QTest::newRow("slower than the delay") << std::size_t(2'000'000) << 0 << true;
}

void TstMainWindowLoad::openShowsProgressOnlyWhenSlow() {
    QFETCH(std::size_t, size);
    QFETCH(int, delayMs);
    QFETCH(bool, shown);
    Fixture f;
    QVERIFY(f.start());
    f.form.setLoadProgressDelay(std::chrono::milliseconds(delayMs));
    const std::string name = f.path("text.txt");
    const std::string text = manyLines(size);
    writeBytes(QString::fromStdString(name), text);
    f.dialogs.expectOpen(name);

    LoadWatcher watcher(f);
    f.action("Otevt1")->trigger();
    QCOMPARE(watcher.dialogShown, shown);
    if (shown) {
        QCOMPARE(watcher.label, QStringLiteral("Načítání souboru…"));
        QCOMPARE(watcher.title, QStringLiteral("tst_main_window_load"));
        QCOMPARE(watcher.cancelButton, QStringLiteral("Zrušit"));
        // It moved while the file was read and built.
        QVERIFY2(watcher.values.size() >= 3, qPrintable(QString::number(watcher.values.size())));
    }
    QVERIFY(f.form.findChildren<QProgressDialog*>().isEmpty());
    QCOMPARE(f.memo()->text().size(), text.size());
    QVERIFY(f.memo()->text() == text);
    QCOMPARE(f.form.session().boundFile(), name);
    QVERIFY(!f.form.session().isModified());
    QVERIFY(f.answerer.allAnswered());
}

void TstMainWindowLoad::openCancelledKeepsEverything() {
    Fixture f;
    QVERIFY(f.start());
    const std::string first = f.path("first.txt");
    const std::string opened = manyLines(200'000);
    writeBytes(QString::fromStdString(first), opened);
    f.dialogs.expectOpen(first);
    f.action("Otevt1")->trigger();
    f.type("typed");
    // Saved into its file, so that the next Open asks nothing; the edit stays to undo.
    f.action("Uloit1")->trigger();
    QVERIFY(!f.form.session().isModified());
    const std::string before = f.memo()->text();
    const MemoPlace place = standSomewhere(*f.memo());
    QVERIFY(place.vertical > 0 && place.horizontal > 0 && place.caret != place.anchor);

    // A file of many pieces that differs from the text at once.
    const std::string name = f.path("binary.bin");
    writeBytes(QString::fromStdString(name), std::string(3'000'000, '\0'));
    f.form.setLoadProgressDelay(EveryPiece);
    f.dialogs.expectOpen(name);
    LoadWatcher watcher(f);
    watcher.cancels = true;
    f.action("Otevt1")->trigger();

    QVERIFY(watcher.dialogShown);
    QVERIFY(!watcher.cancels); // pressed
    QVERIFY(f.memo()->text() == before);
    QVERIFY(f.memo()->textModel().text() == before);
    QCOMPARE(f.form.session().boundFile(), first);
    QVERIFY(f.form.session().hasFileName());
    QVERIFY(!f.form.session().isModified());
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

void TstMainWindowLoad::loadBeyondFreeMemoryKeepsTheText_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("report");
    QTest::newRow("Open") << "Otevt1"
                          << "tst_main_window_load|Text exceeds memo capacity.";
    QTest::newRow("the editor job's reload") << "Zaifrovat1"
                                             << "Error|" + qstr(expected_text::WorkLoad);
}

void TstMainWindowLoad::loadBeyondFreeMemoryKeepsTheText() {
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
    f.holdOpened("before.txt", text);
    MemoText& memo = f.form.session().text();
    const std::int64_t need = memo.memoryNeed(std::int64_t(text.size()));
    memo.setFreeMemory([need] { return std::optional<std::int64_t>(need - 1); });

    if (command == QLatin1String("Otevt1"))
        f.dialogs.expectOpen(name);
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.command(command.toLatin1().constData());

    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen), QStringList{report});
    QVERIFY(f.memo()->text() == text);
    QVERIFY(f.memo()->textModel().text() == text);
    QVERIFY(!f.form.session().isModified());
    QCOMPARE(f.form.session().boundFile(), f.path("before.txt"));
    QVERIFY(f.memo()->isVisible());
    QVERIFY(!f.memo()->isReadOnly());
}

void TstMainWindowLoad::cipherReloadShowsNoSecondProgress() {
    Fixture f;
    QVERIFY(f.start());
    const std::string text = manyLines(2'000'000);
    f.memo()->replaceText(text);
    f.form.setLoadProgressDelay(EveryPiece);
    auto* gauge = f.find<Gauge>("Gauge1");

    // What the window shows while the converted text loads back.
    bool loadingBack = false;
    std::set<int> gaugeWhileLoading;
    bool progressDialog = false;
    // Looked at in every turn the load makes.
    f.form.setLoadTurn(std::make_shared<LookingTurn>([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            progressDialog =
                progressDialog || (qobject_cast<QProgressDialog*>(window) && window->isVisible());
        if (!f.form.session().isLoading())
            return;
        loadingBack = true;
        gaugeWhileLoading.insert(gauge->value());
    }));
    f.action("Zaifrovat1")->trigger();
    f.form.setLoadTurn(std::make_shared<QtEventLoopTurn>(MainWindow::LoadTurnGap));

    // The event loop turned during the reload, and the gauge stood at its end.
    QVERIFY(loadingBack);
    QCOMPARE(gaugeWhileLoading, std::set<int>{100});
    QVERIFY(!progressDialog);
    QVERIFY(f.memo()->text() == testing_support::shiftedLines(text, true));
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no message
}

void TstMainWindowLoad::openHoldsCommandsAndClose() {
    Fixture f;
    QVERIFY(f.start());
    const std::string name = f.path("big.txt");
    writeBytes(QString::fromStdString(name), manyLines(2'000'000)); // a few pieces
    f.dialogs.expectOpen(name);
    // A turn at every piece, and no progress dialog over the window.
    f.form.setLoadProgressDelay(std::chrono::minutes(10));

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
    QVERIFY(!f.form.session().isModified());
    QCOMPARE(f.form.session().boundFile(), name);
    // Once loaded, the commands and the memo are back, and the close runs as usual.
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(f.toolBar()->isEnabled());
    QVERIFY(!f.memo()->isReadOnly());
    QTRY_VERIFY(!f.form.isVisible());
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(f.answerer.seen.size(), size_t(1)); // no question: nothing was changed
}

void TstMainWindowLoad::openedTextIsTheFilesBytes_data() {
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

void TstMainWindowLoad::openedTextIsTheFilesBytes() {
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
    QVERIFY(!f.form.session().isModified());
    QVERIFY(f.form.session().hasFileName());
    QVERIFY(!f.memo()->textModel().canUndo());
    QCOMPARE(f.memo()->caret(), 0);

    // Saved again, the file holds the text with CR LF everywhere.
    f.action("Uloit1")->trigger();
    QVERIFY(readBytes(QString::fromStdString(name)) == expected);
    QVERIFY(f.answerer.allAnswered());
}

void TstMainWindowLoad::openThatFailsKeepsTheText_data() {
    QTest::addColumn<bool>("sparseBeyondCapacity");
    QTest::addColumn<long>("failingRead");
    QTest::addColumn<QString>("report");
    QTest::newRow("too big for the memo") << true << 0L << "Text exceeds memo capacity.";
    QTest::newRow("first read fails") << false << 1L << "I/O error 1117.";
    QTest::newRow("a later read fails") << false << 5L << "I/O error 1117.";
}

void TstMainWindowLoad::openThatFailsKeepsTheText() {
    QFETCH(bool, sparseBeyondCapacity);
    QFETCH(long, failingRead);
    QFETCH(QString, report);
    Fixture f;
    QVERIFY(f.start());
    // Typed into a file and saved, so that Open asks nothing; the edit stays to undo.
    f.holdOpened("kept.txt", "");
    f.type("kept");
    f.action("Uloit1")->trigger();
    const std::string name = f.path("file.txt");
    if (sparseBeyondCapacity) {
        // A sparse file of exactly 2 GiB costs no disk.
        QFile big(QString::fromStdString(name));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(MemoText::Capacity));
    } else {
        writeBytes(QString::fromStdString(name), manyLines(4'000'000));
        // Counted from here: the reads of the Open above are not the plan's.
        velorn::sysfile::seam::reset();
        velorn::sysfile::seam::failNth(velorn::sysfile::Operation::Read, failingRead,
                                       velorn::sysfile::Fault::DeviceError);
    }
    f.memo()->setCaret(1);
    f.memo()->setCaret(3, true);
    const MemoPlace place = placeIn(*f.memo());
    f.dialogs.expectOpen(name);
    f.answerer.expect(ModalAnswerer::press("OK"));
    f.action("Otevt1")->trigger();
    velorn::sysfile::seam::reset();

    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen), QStringList{"tst_main_window_load|" + report});
    QCOMPARE(f.memo()->text(), std::string("kept"));
    QCOMPARE(f.memo()->textModel().text(), std::string("kept"));
    QVERIFY(!f.form.session().isModified());
    QCOMPARE(f.form.session().boundFile(), f.path("kept.txt"));
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(!f.memo()->isReadOnly());
    // As after Zrušit: the place and the history are the user's own.
    QVERIFY(placeIn(*f.memo()) == place);
    f.memo()->setFocus();
    QTest::keyClick(f.memo(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(f.memo()->text().empty());
}

void TstMainWindowLoad::windowDeletedDuringOpen() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.txt"));
    writeBytes(name, manyLines(2'000'000)); // a few pieces, and a turn after each
    DeclaredDialogs declared;
    declared.dialogs.expectOpen(name.toStdString());
    declared.answerer.expect(ModalAnswerer::closeWindow());
    QPointer<MainWindow> form = new MainWindow(nullptr, declared.dialogs);
    form->show();
    QVERIFY(QTest::qWaitFor([&] { return form->startFinished(); }, 5000));

    // Deleted in the load's first turn of the event loop.
    form->setLoadTurn(std::make_shared<LookingTurn>([&] {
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

QTEST_MAIN(TstMainWindowLoad)
#include "tst_main_window_load.moc"
