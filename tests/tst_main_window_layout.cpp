// The main window's layout: the client area, the menus, the toolbar, the names that
// assistive technology reads, the memo's own settings and the font dialog.
#include "tests/main_window_fixture.h"

using namespace main_window_testing;

class TstMainWindowLayout : public QObject {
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
};

void TstMainWindowLayout::windowLayout() {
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

void TstMainWindowLayout::menus_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("position");
    // The key named on the item, in its portable form; none on the others.
    QTest::addColumn<QString>("key");

    const QString bar = QStringLiteral("MainMenu1");
    QTest::newRow("Soubor1") << "Soubor1"
                             << "&Soubor" << bar << 0 << "";
    QTest::newRow("Nov1") << "Nov1"
                          << "&Nový"
                          << "Soubor1" << 0 << "Ctrl+N";
    QTest::newRow("Otevt1") << "Otevt1"
                            << "&Otevřít"
                            << "Soubor1" << 1 << "Ctrl+O";
    QTest::newRow("Tisk1") << "Tisk1"
                           << "&Tisk"
                           << "Soubor1" << 2 << "Ctrl+P";
    QTest::newRow("Uloit1") << "Uloit1"
                            << "&Uložit"
                            << "Soubor1" << 3 << "Ctrl+S";
    QTest::newRow("Uloitjako1") << "Uloitjako1"
                                << "Uložit &jako"
                                << "Soubor1" << 4 << "Ctrl+Shift+S";
    QTest::newRow("Zavt1") << "Zavt1"
                           << "&Zavřít"
                           << "Soubor1" << 5 << "Ctrl+Q";
    QTest::newRow("pravy1") << "pravy1"
                            << "&Úpravy" << bar << 1 << "";
    QTest::newRow("Panelnstroj1") << "Panelnstroj1"
                                  << "Panel &nástrojů"
                                  << "pravy1" << 0 << "";
    QTest::newRow("Psmo1") << "Psmo1"
                           << "&Písmo"
                           << "pravy1" << 1 << "";
    QTest::newRow("Zaifrovat1") << "Zaifrovat1"
                                << "&Zašifrovat"
                                << "pravy1" << 2 << "";
    QTest::newRow("Deifrovat1") << "Deifrovat1"
                                << "&Dešifrovat"
                                << "pravy1" << 3 << "";
    QTest::newRow("Spusitifrovnvelkchsoubor1") << "Spusitifrovnvelkchsoubor1"
                                               << "Šifrování &velkých souborů"
                                               << "pravy1" << 4 << "";
    QTest::newRow("Pejtnadek1") << "Pejtnadek1"
                                << "Př&ejít na řádek…"
                                << "pravy1" << 5 << "Ctrl+G";
    QTest::newRow("About1") << "About1"
                            << "&About ..." << bar << 2 << "";
}

void TstMainWindowLayout::menus() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, menu);
    QFETCH(int, position);
    QFETCH(QString, key);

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
    QCOMPARE(item->shortcut(), QKeySequence(key));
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

void TstMainWindowLayout::toolBarButtons() {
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
void TstMainWindowLayout::toolBarShowsNoHints() {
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
void TstMainWindowLayout::oneActionPerCommand() {
    Fixture f;
    QList<QAction*> items;
    for (QAction* entry : f.form.menuBar()->actions())
        items << (entry->menu() ? entry->menu()->actions() : QList<QAction*>{entry});
    QCOMPARE(items.size(), 13);
    QCOMPARE(QSet<QAction*>(items.begin(), items.end()).size(), items.size());
    const QList<QAction*> own = f.form.findChildren<QAction*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(QSet<QAction*>(own.begin(), own.end()), QSet<QAction*>(items.begin(), items.end()));
    for (QAction* onBar : f.toolBar()->actions())
        QVERIFY(items.contains(onBar));
    // A key bound to two actions would fire neither.
    QSet<QKeySequence> keys;
    for (QAction* item : items) {
        if (item->shortcut().isEmpty())
            continue;
        QVERIFY2(!keys.contains(item->shortcut()), qPrintable(item->shortcut().toString()));
        keys.insert(item->shortcut());
    }
}

// The toolbar's pictures leave no trace in the menus: they lay out as menus of the same
// captions without pictures.
void TstMainWindowLayout::menusShowNoPictures() {
    Fixture f;
    for (const char* name : {"Soubor1", "pravy1"}) {
        QMenu* menu = f.find<QMenu>(name);
        QVERIFY(menu);
        QMenu plain;
        plain.setFont(menu->font());
        for (QAction* item : menu->actions())
            plain.addAction(item->text())->setShortcut(item->shortcut());
        QCOMPARE(menu->sizeHint(), plain.sizeHint());
        for (int i = 0; i < menu->actions().size(); ++i)
            QCOMPARE(menu->actionGeometry(menu->actions().at(i)),
                     plain.actionGeometry(plain.actions().at(i)));
    }
}

void TstMainWindowLayout::toolBarToggle() {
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

void TstMainWindowLayout::accessibleNames() {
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

void TstMainWindowLayout::maximisedWindowIsFollowed() {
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

void TstMainWindowLayout::toolBarStaysAboveTheGauge_data() {
    QTest::addColumn<bool>("toolBarShown");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("toolbar hidden") << false << false;
    QTest::newRow("toolbar shown") << true << false;
    QTest::newRow("toolbar shown, maximised") << true << true;
}

// While the editor cipher job hides the memo, the toolbar keeps the top of the client
// area and the gauge shows in its place, with nothing over it.
void TstMainWindowLayout::toolBarStaysAboveTheGauge() {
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

void TstMainWindowLayout::tabIsNeverText_data() {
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
void TstMainWindowLayout::tabIsNeverText() {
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

void TstMainWindowLayout::fontAccepted() {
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

void TstMainWindowLayout::fontDialogEnds_data() {
    QTest::addColumn<FontDialogEnd>("end");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK") << FontDialogEnd::OkButton << true;
    QTest::newRow("Enter in the size") << FontDialogEnd::EnterInSize << true;
    QTest::newRow("Enter in the faces") << FontDialogEnd::EnterInFaces << true;
    QTest::newRow("Cancel") << FontDialogEnd::CancelButton << false;
    QTest::newRow("Esc") << FontDialogEnd::EscapeKey << false;
}

void TstMainWindowLayout::fontDialogEnds() {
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

QTEST_MAIN(TstMainWindowLayout)
#include "tst_main_window_layout.moc"
