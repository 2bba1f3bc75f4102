/*
 * Checks the layout, drawing and closing of the splash and About windows. The layout tests find
 * widgets by object name and grab them into images without running the window. Most closing tests
 * go through runModal, which calls exec() and acts on the window from a zero timer inside that
 * loop; flags noted there are checked once exec() has returned. A fresh DeclaredDialogs is made
 * before a test and checked after it, and its dialogs member is handed to the windows.
 */
#include "tests/expected_dialogs.h"
#include "ui/about_window.h"
#include "ui/splash_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

using namespace velorn;

namespace {

struct LabelLook {
    QString text;
    QPoint position;
    QColor colour;
    bool bold;
};

// A failed check in here marks the running test as failed but returns only from this helper, so
// the calling test goes on with its next line.
void checkLabel(const QWidget& window, const QString& name, const LabelLook& look) {
    auto* label = window.findChild<QLabel*>(name);
    QVERIFY2(label, qPrintable(name));
    QCOMPARE(label->text(), look.text);
    QCOMPARE(label->pos(), look.position);
    QCOMPARE(label->font().bold(), look.bold);
    // The label is sized to its text and shows it whole.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(look.text));
    // The colour it is drawn in: text is smoothed, so its pixels come near it.
    QCOMPARE(label->palette().color(label->foregroundRole()), look.colour);
    const QImage image = label->grab().toImage();
    // The three channel differences are summed: for red, (255, 60, 59) differs by 119 and passes,
    // (255, 60, 60) by 120 and does not. White is 510 away from red and 637 from the green used
    // here, so the background cannot pass for the text.
    const auto near = [&look](const QColor& pixel) {
        return std::abs(pixel.red() - look.colour.red()) +
                   std::abs(pixel.green() - look.colour.green()) +
                   std::abs(pixel.blue() - look.colour.blue()) <
               120;
    };
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = near(image.pixelColor(x, y));
    QVERIFY2(found, qPrintable(name + QStringLiteral(" is not drawn in ") + look.colour.name()));
}

// A window shown modally from a timer-driven test: runs `action` once the window is
// active, and returns how long exec() took.
template <typename Window> qint64 runModal(Window& window, std::function<void()> action) {
    QElapsedTimer clock;
    clock.start();
    // An empty action starts no timer, so exec() then returns only if the window closes on its
    // own.
    if (action) {
        // The zero timer cannot fire before exec() runs its event loop. With the window as
        // context, the call is dropped should the window go first.
        QTimer::singleShot(0, &window, [&window, action] {
            // A window that does not become active in time is closed without the action, so exec()
            // cannot hang. The flags the action would have set keep their starting values, and the
            // tests fail on them.
            if (QTest::qWaitForWindowActive(&window))
                action();
            else
                window.done(QDialog::Rejected);
        });
    }
    window.exec();
    return clock.elapsed();
}

} // namespace

class TstSplashAbout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splashLayout();
    void splashClosesByItself();
    void splashCloseBoxClosesItEarlier();
    void splashRefusesEsc();
    void aboutLayout();
    void aboutOkCloses_data();
    void aboutOkCloses();
    void aboutRefusesEsc();
    void aboutOpenedTwiceIsLaidOutTheSame();

private:
    // The splash and About are run by the tests themselves; a box (the error report) is
    // declared like in every window test.
    std::unique_ptr<DeclaredDialogs> declared_;
};

void TstSplashAbout::init() {
    declared_ = std::make_unique<DeclaredDialogs>();
    declared_->watchBoxesOnly();
}

// Qt Test calls this after a failed test too. The check has to come before the reset, which
// destroys the object it works on.
void TstSplashAbout::cleanup() {
    declared_->check();
    declared_.reset();
}

void TstSplashAbout::splashLayout() {
    SplashWindow splash(nullptr, declared_->dialogs);
    QCOMPARE(splash.windowTitle(), QStringLiteral("Velorn Software Cz"));
    QCOMPARE(splash.size(), QSize(153, 201));
    QCOMPARE(splash.minimumSize(), splash.maximumSize());
    const Qt::WindowFlags flags = splash.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // The logo at its own size from the top-left corner, cut by the window.
    auto* image = splash.findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(image);
    QCOMPARE(image->geometry(), QRect(0, 0, 153, 201));
    // The logo is 3 pixels wider and 6 taller than its label. Without scaling, a point in the
    // window must show the logo's pixel of the same coordinates; a centred or scaled picture would
    // shift them.
    QCOMPARE(image->pixmap().size(), QSize(156, 207));
    QVERIFY(!image->hasScaledContents());
    const QImage shown = splash.grab().toImage();
    const QImage logo = image->pixmap().toImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(78, 100), QPoint(60, 90), QPoint(152, 150)})
        QCOMPARE(shown.pixelColor(at), logo.pixelColor(at));

    // Labels lie over it, on white.
    checkLabel(splash, QStringLiteral("Label1"),
               {QStringLiteral("Velorn Software CZ"), {48, 184}, QColor(Qt::red), true});
    checkLabel(splash, QStringLiteral("Label2"),
               {QStringLiteral("Free Ware"), {42, 8}, QColor(0, 0x80, 0), true});
    auto* label1 = splash.findChild<QLabel*>(QStringLiteral("Label1"));
    // The label fills no background, so the logo shows through between its letters. The logo
    // starts at (0, 0), so the label's corner serves directly as a logo coordinate.
    QVERIFY(!label1->autoFillBackground());
    QCOMPARE(logo.pixelColor(label1->geometry().topLeft()), QColor(Qt::white));
}

void TstSplashAbout::splashClosesByItself() {
    SplashWindow splash(nullptr, declared_->dialogs);
    const qint64 elapsed = runModal(splash, {});
    // The timer gives it a second; it may fire a little early, never much late.
    QVERIFY2(elapsed >= 900 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    QVERIFY(!splash.isVisible());
}

void TstSplashAbout::splashCloseBoxClosesItEarlier() {
    SplashWindow splash(nullptr, declared_->dialogs);
    auto* timer = splash.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    const QSignalSpy timeUp(timer, &QTimer::timeout);
    bool closedByTheBox = false;
    runModal(splash, [&] {
        // Both facts are taken straight after close(), before the loop turns again, so a timeout
        // cannot slip in between.
        splash.close();
        closedByTheBox = !splash.isVisible() && timeUp.isEmpty();
    });
    // Earlier: shut at once by the close, and the timer never came to fire.
    QVERIFY(closedByTheBox);
    QCOMPARE(timeUp.count(), 0);
    QVERIFY(!splash.isVisible());
}

void TstSplashAbout::splashRefusesEsc() {
    SplashWindow splash(nullptr, declared_->dialogs);
    bool stillOpen = false;
    const qint64 elapsed = runModal(splash, [&] {
        QTest::keyClick(&splash, Qt::Key_Escape);
        stillOpen = splash.isVisible();
    });
    QVERIFY(stillOpen);
    // Had Esc closed it, exec() would have returned well before the second was up.
    QVERIFY(elapsed >= 900);
}

void TstSplashAbout::aboutLayout() {
    AboutWindow about(nullptr, declared_->dialogs);
    QCOMPARE(about.windowTitle(), QStringLiteral("About ..."));
    QCOMPARE(about.size(), QSize(192, 197));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    const Qt::WindowFlags flags = about.windowFlags();
    // CustomizeWindowHint switches off the default title bar hints, so the rest must be asked for
    // one by one: a title, with no menu or buttons.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // White all over where nothing is drawn.
    const QImage shown = about.grab().toImage();
    for (const QPoint at : {QPoint(2, 2), QPoint(189, 194), QPoint(10, 100), QPoint(180, 70)})
        QCOMPARE(shown.pixelColor(at), QColor(Qt::white));

    checkLabel(about, QStringLiteral("Label4"),
               {QStringLiteral("Velorn Editor ver.1.0"), {54, 72}, QColor(Qt::red), false});
    checkLabel(about, QStringLiteral("Label5"),
               {QStringLiteral("This product is free ware"), {37, 136}, QColor(0, 0x80, 0), false});
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        auto* notice = about.findChild<QLabel*>(QLatin1String(name));
        QVERIFY(notice);
        QVERIFY(!notice->text().isEmpty());
        QVERIFY(notice->font().bold());
        // bottom() is the last row inside the rectangle, so 71 is the lowest allowed and the
        // notices end above Label4, which starts at 72.
        QVERIFY(notice->geometry().bottom() < 72);
        QVERIFY(notice->width() >= notice->fontMetrics().horizontalAdvance(notice->text()));
    }

    auto* emblem = about.findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(emblem);
    QCOMPARE(emblem->geometry(), QRect(78, 96, 33, 33));
    QCOMPARE(emblem->pixmap().size(), QSize(32, 32));
    QVERIFY(emblem->pixmap().hasAlphaChannel());

    auto* ok = about.findChild<QPushButton*>(QStringLiteral("Button1"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->geometry(), QRect(56, 160, 75, 25));
    // Neither kind of default, so QDialog does not send Enter to this button from elsewhere in the
    // window.
    QVERIFY(!ok->isDefault());
    QVERIFY(!ok->autoDefault());
}

void TstSplashAbout::aboutOkCloses_data() {
    QTest::addColumn<int>("key"); // 0: a mouse click
    QTest::addColumn<int>("modifiers");
    QTest::newRow("click") << 0 << int(Qt::NoModifier);
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TstSplashAbout::aboutOkCloses() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    AboutWindow about(nullptr, declared_->dialogs);
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("Button1"));
    bool focusedOnOk = false;
    runModal(about, [&] {
        focusedOnOk = QApplication::focusWidget() == ok;
        if (key == 0)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(ok, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Nothing closed it: end the loop so the test can report.
        if (about.isVisible())
            about.done(QDialog::Accepted);
    });
    QVERIFY(focusedOnOk);
    // A close by OK leaves Rejected, while the fallback in the action sets Accepted. runModal also
    // rejects a window that did not become active, which is why the focus flag is checked as well.
    QCOMPARE(about.result(), int(QDialog::Rejected));
}

void TstSplashAbout::aboutRefusesEsc() {
    AboutWindow about(nullptr, declared_->dialogs);
    bool stillOpen = false;
    runModal(about, [&] {
        // Esc goes first to the focused widget, as a user's key would, and then straight to the
        // window. An About that refuses it stays open, so the action has to end the loop with
        // done().
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(&about, Qt::Key_Escape);
        stillOpen = about.isVisible();
        about.done(QDialog::Accepted);
    });
    QVERIFY(stillOpen);
}

void TstSplashAbout::aboutOpenedTwiceIsLaidOutTheSame() {
    QList<QImage> looks;
    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
            QVERIFY(about);
            looks << about->grab().toImage();
            about->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        AboutWindow::showNew(nullptr, declared_->dialogs);
    }
    // A failed QVERIFY in the timer leaves just the lambda; the count catches a missing picture
    // before the list is indexed.
    QCOMPARE(looks.size(), 2);
    QCOMPARE(looks[0], looks[1]);
}

QTEST_MAIN(TstSplashAbout)
#include "tst_splash_about.moc"
