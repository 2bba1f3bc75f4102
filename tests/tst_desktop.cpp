// The windows on a real desktop, run by scripts/desktop-check: under an X11 window
// manager (maximised and restored by the window manager; the caption buttons as the
// window manager publishes them) and under a Wayland compositor (maximised by the
// window's own request). Not part of the offscreen run, where there is no one to ask.

#include "platform/dialogs.h"
#include "platform/gauge.h"
#include "tests/expected_dialogs.h"
#include "tests/modal_answerer.h"
#include "ui/about_window.h"
#include "ui/file_cipher_window.h"
#include "ui/font_dialog.h"
#include "ui/go_to_line_window.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"
#include "ui/splash_window.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>

using namespace velorn;

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Runs a tool of the desktop; its standard output, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Whatever the program said of its failure goes into the test's log.
        qWarning("%s failed: %s", qPrintable(program),
                 qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString windowId(const QWidget& window) {
    return QStringLiteral("0x%1").arg(window.winId(), 0, 16);
}

// What the window manager lets the user do with `window`, as it publishes it: the
// actions of _NET_WM_ALLOWED_ACTIONS without their prefix, e.g. "CLOSE".
QStringList allowedActions(const QWidget& window) {
    const QString property =
        *run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), windowId(window), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    const qsizetype equals = property.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    QStringList actions;
    for (QString action : property.mid(equals + 1).split(QLatin1Char(','))) {
        action = action.trimmed();
        action.remove(QStringLiteral("_NET_WM_ACTION_"));
        if (!action.isEmpty())
            actions << action;
    }
    return actions;
}

// Asks the window manager to maximise (`add`) or restore `window`, as its caption does.
bool windowManagerMaximises(const QWidget& window, bool add) {
    return run(QStringLiteral("wmctrl"),
               {QStringLiteral("-i"), QStringLiteral("-r"), windowId(window), QStringLiteral("-b"),
                QStringLiteral("%1,maximized_vert,maximized_horz")
                    .arg(add ? QStringLiteral("add") : QStringLiteral("remove"))})
        .has_value();
}

// With a seat, scripts/click-maximise as VELORN_SEAT_CLICK names it: it clicks the
// maximise button of the decoration around a magenta client area.
QString seatClick() {
    return qEnvironmentVariable("VELORN_SEAT_CLICK");
}

// Asks `window` to maximise: with a seat, by a click on its decoration's maximise button,
// the window marked magenta meanwhile so that the click finds it; else by the request that
// button makes. False when the click could not be made.
bool askToMaximise(QWidget& window) {
    if (seatClick().isEmpty()) {
        window.showMaximized();
        return true;
    }
    QWidget mark(&window);
    mark.setAutoFillBackground(true);
    QPalette magenta = mark.palette();
    magenta.setColor(QPalette::Window, QColor(255, 0, 255));
    mark.setPalette(magenta);
    mark.setGeometry(window.rect());
    mark.show();
    mark.raise();
    QTest::qWait(500); // painted and on the screen
    const bool clicked = run(seatClick(), {}).has_value();
    // The click reaches the window through the compositor, as the event loop turns.
    QTest::qWait(500);
    return clicked;
}

// Shows the main window. With a seat it is activated once it is clicked, and its start
// sequence shows the splash: closed as soon as it comes, while this lives.
class MainWindowStart {
public:
    explicit MainWindowStart(MainWindow& form) {
        form.show();
        exposed = QTest::qWaitForWindowExposed(&form);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* splash = qobject_cast<SplashWindow*>(QApplication::activeModalWidget());
            if (splash && splash != subject)
                splash->close();
        });
        timer_.start(50);
    }
    bool exposed = false;
    // A splash that is the test's own subject, left alone.
    QPointer<QWidget> subject;

private:
    QTimer timer_;
};

// The Czech keyboard map on the X server, AltGr on the right Alt, while it lives; the
// server's map is put back after.
class CzechKeyboard {
public:
    CzechKeyboard() {
        previous_ = run(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        set = run(QStringLiteral("setxkbmap"), {QStringLiteral("cz"), QStringLiteral("-option"),
                                                QStringLiteral("lv3:ralt_switch")})
                  .has_value();
    }
    ~CzechKeyboard() {
        QString layout = QStringLiteral("us");
        if (previous_) {
            const QRegularExpression line(QStringLiteral("layout:\\s*(\\S+)"));
            if (const auto match = line.match(*previous_); match.hasMatch())
                layout = match.captured(1);
        }
        run(QStringLiteral("setxkbmap"), {layout, QStringLiteral("-option")});
    }
    CzechKeyboard(const CzechKeyboard&) = delete;
    CzechKeyboard& operator=(const CzechKeyboard&) = delete;
    bool set = false;

private:
    std::optional<QString> previous_;
};

// Keys pressed on the X server's keyboard, as a user presses them: xdotool's tokens of raw
// key codes ("108+24" is the right Alt, AltGr here, with Q), to the focused window.
bool pressOnKeyboard(const QString& keys) {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
    arguments += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

// The key codes of a pc105 keyboard used below.
namespace code {
constexpr int LeftAlt = 64, RightAlt = 108, LeftCtrl = 37, LeftShift = 50;
constexpr int Q = 24, W = 25, E = 26, T = 28, Z = 29, U = 30, O = 32, P = 33, Uacute = 34;
constexpr int A = 38, S = 39, D = 40, F = 41, G = 42, J = 44, X = 53, V = 55, B = 56, N = 57;
constexpr int Y = 52, Return = 36;
// The top row's keys of the digits 1 to 9 and 0 (digits on the US map, Czech letters on
// the Czech one, where Shift gives the digits).
constexpr int Digit1 = 10;
inline int digit(QChar c) {
    return c == QLatin1Char('0') ? Digit1 + 9 : Digit1 + c.digitValue() - 1;
}
} // namespace code

QString with(int modifier, int key) {
    return QStringLiteral("%1+%2").arg(modifier).arg(key);
}

// A main window started on the desktop, active, its memo focused; its splash answered.
struct ActiveMainWindow {
    ActiveMainWindow() {
        answerer.expect(ModalAnswerer::closeWindow());
        form.show();
        started = QTest::qWaitForWindowExposed(&form) &&
                  QTest::qWaitFor([&] { return form.startFinished(); }, 10'000);
        form.activateWindow();
        started = started && QTest::qWaitForWindowActive(&form);
        memo = form.findChild<MemoEdit*>(QStringLiteral("Memo1"));
        memo->setFocus();
        started = started && QTest::qWaitFor([&] { return memo->hasFocus(); });
    }
    QString typed() const { return memo->characters(0, memo->characterCount()); }

    DeclaredDialogs declared;
    ModalAnswerer& answerer = declared.answerer;
    MainWindow form{nullptr, declared.dialogs};
    MemoEdit* memo = nullptr;
    bool started = false;
};

using WindowMaker = std::function<std::unique_ptr<QWidget>(QWidget* parent)>;
// Opens a window that the program runs modally over `owner` through Dialogs::qt(); the
// window comes to the test's answerer.
using ModalOpener = std::function<void(QWidget* owner)>;

} // namespace

Q_DECLARE_METATYPE(WindowMaker)
Q_DECLARE_METATYPE(ModalOpener)

class TstDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void maximiseAndRestore();
    void captionButtons_data();
    void captionButtons();
    void windowWithoutMinimiseComesBack_data();
    void windowWithoutMinimiseComesBack();
    void maximiseRequestEndsNothing_data();
    void maximiseRequestEndsNothing();
    void mainWindowMaximisesByItsButton();
    void programIconOffersLargeSizes();
    void czechKeysType_data();
    void czechKeysType();
    void czechAccessKeys_data();
    void czechAccessKeys();
    void goToLineByKeys_data();
    void goToLineByKeys();

private:
    // No box or dialog is declared: any that comes fails the test. The windows under
    // test, the splash among them, are the tests' own.
    std::unique_ptr<DeclaredDialogs> declared_;
};

void TstDesktop::initTestCase() {
    if (!onX11() && !onWayland())
        QSKIP("needs a desktop: X11 with a window manager, or a Wayland compositor");
}

// Maximised by the window manager on X11 and by the window's own request on Wayland,
// the memo and the toolbar follow, the gauge stays, and the text is kept; restored, the
// window is as it was.
void TstDesktop::init() {
    declared_ = std::make_unique<DeclaredDialogs>();
    declared_->watchBoxesOnly();
}

void TstDesktop::cleanup() {
    declared_->check();
    declared_.reset();
}

void TstDesktop::maximiseAndRestore() {
    // The start sequence's splash is answered here, and the window's boxes are declared.
    DeclaredDialogs declared;
    ModalAnswerer& answerer = declared.answerer;
    MainWindow form{nullptr, declared.dialogs};
    // Headless Weston has no seat, so nothing is ever activated there and the start
    // sequence (the splash) does not run.
    if (onX11())
        answerer.expect(ModalAnswerer::closeWindow());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (onX11())
        QTRY_VERIFY_WITH_TIMEOUT(form.startFinished(), 10'000);
    auto* memo = form.findChild<MemoEdit*>(QStringLiteral("Memo1"));
    auto* toolBar = form.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    auto* gauge = form.findChild<Gauge*>(QStringLiteral("Gauge1"));
    QVERIFY(memo && toolBar && gauge);
    QWidget* client = form.centralWidget();
    form.findChild<QAction*>(QStringLiteral("Panelnstroj1"))->trigger();
    memo->replaceText("Text, ktery prezije maximalizaci.");
    QTRY_COMPARE(client->size(), QSize(582, 431));
    const QSize normal = form.size();

    // On Wayland as the title bar's button asks: through the platform window, so the
    // widget hears of it only once the compositor has answered.
    if (onX11())
        QVERIFY(windowManagerMaximises(form, true));
    else
        form.windowHandle()->setWindowStates(Qt::WindowMaximized);
    QTRY_VERIFY_WITH_TIMEOUT(client->width() > 582 && client->height() > 431, 10'000);
    QVERIFY(form.isMaximized());
    QCOMPARE(toolBar->geometry(), QRect(0, 0, client->width(), 29));
    QCOMPARE(memo->geometry(), QRect(0, 29, client->width(), client->height() - 29));
    QCOMPARE(gauge->geometry(), QRect(40, 208, 489, 25));

    if (onX11())
        QVERIFY(windowManagerMaximises(form, false));
    else
        form.windowHandle()->setWindowStates(Qt::WindowNoState);
    QTRY_COMPARE_WITH_TIMEOUT(client->size(), QSize(582, 431), 10'000);
    QCOMPARE(form.size(), normal);
    QCOMPARE(memo->text(), std::string("Text, ktery prezije maximalizaci."));
    QVERIFY(answerer.allAnswered());
    declared.check();
}

void TstDesktop::captionButtons_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("withheld");
    const QStringList maximise{"MAXIMIZE_HORZ", "MAXIMIZE_VERT"};
    QTest::newRow("main window") << WindowMaker([](QWidget*) {
        return std::make_unique<MainWindow>(nullptr, Dialogs::qt());
    }) << QStringList{"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "CLOSE"}
                                 << QStringList{};
    QTest::newRow("file cipher window") << WindowMaker([](QWidget* parent) {
        return std::make_unique<FileCipherWindow>(parent, Dialogs::qt());
    }) << QStringList{"CLOSE"} << maximise + QStringList{"RESIZE"};
    QTest::newRow("go to line window") << WindowMaker([](QWidget* parent) {
        return std::make_unique<GoToLineWindow>(parent, 1, 0);
    }) << QStringList{"CLOSE"} << maximise + QStringList{"RESIZE"};
    QTest::newRow("splash") << WindowMaker([](QWidget* parent) {
        auto splash = std::make_unique<SplashWindow>(parent, Dialogs::qt());
        splash->findChild<QTimer*>(QStringLiteral("Timer1"))->stop(); // held for the check
        return splash;
    }) << QStringList{"CLOSE"}
                            << maximise + QStringList{"RESIZE"};
    QTest::newRow("about") << WindowMaker([](QWidget* parent) {
        return std::make_unique<AboutWindow>(parent, Dialogs::qt());
    }) << QStringList{} << maximise + QStringList{"RESIZE"};
}

// The buttons each window's caption has, and whether its border can be dragged, read
// from what the window manager publishes. Openbox offers minimise and close on every
// window it decorates, whatever the hints say; they are for the window managers that
// honour the hints in full (xfwm4).
void TstDesktop::captionButtons() {
    QFETCH(WindowMaker, make);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, withheld);
    if (!onX11())
        QSKIP("the window manager publishes its caption buttons on X11");

    // The secondary windows over a main window, modal as the program shows them.
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const std::unique_ptr<QWidget> window = make(&owner);
    if (window->parentWidget())
        window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList allowed;
    QTRY_VERIFY_WITH_TIMEOUT(!(allowed = allowedActions(*window)).isEmpty(), 10'000);
    const QString published = allowed.join(' ');
    QVERIFY2(allowed.contains(QStringLiteral("MOVE")), qPrintable(published));
    for (const QString& action : offered)
        QVERIFY2(allowed.contains(action), qPrintable(action + " not in " + published));
    for (const QString& action : withheld)
        QVERIFY2(!allowed.contains(action), qPrintable(action + " in " + published));
}

void TstDesktop::windowWithoutMinimiseComesBack_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("file cipher window") << WindowMaker(
        [](QWidget* parent) { return std::make_unique<FileCipherWindow>(parent, Dialogs::qt()); });
    QTest::newRow("about") << WindowMaker(
        [](QWidget* parent) { return std::make_unique<AboutWindow>(parent, Dialogs::qt()); });
}

// Openbox minimises a modal window without a minimise button all the same, and its owner
// with it: the window and its owner come back at once.
void TstDesktop::windowWithoutMinimiseComesBack() {
    QFETCH(WindowMaker, make);
    if (!onX11())
        QSKIP("minimising is the window manager's on X11");
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const std::unique_ptr<QWidget> window = make(&owner);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // The request the window manager's own button carries out.
    window->windowHandle()->showMinimized();
    QTest::qWait(300);
    QTRY_VERIFY_WITH_TIMEOUT(window->windowHandle()->isExposed(), 5'000);
    QTRY_VERIFY_WITH_TIMEOUT(owner.windowHandle()->isExposed(), 5'000);
    QVERIFY(!window->isMinimized());
}

void TstDesktop::maximiseRequestEndsNothing_data() {
    // A window of the program's own (shown modally over the main window), or one that it
    // runs through the seam; whether it keeps its size (it has no maximise to follow).
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<ModalOpener>("open");
    QTest::addColumn<bool>("keepsItsSize");
    const ModalOpener none;
    const WindowMaker byTheSeam;
    QTest::newRow("file cipher window") << WindowMaker([](QWidget* parent) {
        return std::make_unique<FileCipherWindow>(parent, Dialogs::qt());
    }) << none << true;
    QTest::newRow("about") << WindowMaker([](QWidget* parent) {
        return std::make_unique<AboutWindow>(parent, Dialogs::qt());
    }) << none << true;
    QTest::newRow("go to line window") << WindowMaker([](QWidget* parent) {
        return std::make_unique<GoToLineWindow>(parent, 1, 0);
    }) << none << true;
    QTest::newRow("splash") << WindowMaker([](QWidget* parent) {
        auto splash = std::make_unique<SplashWindow>(parent, Dialogs::qt());
        splash->findChild<QTimer*>(QStringLiteral("Timer1"))->stop(); // held for the check
        return splash;
    }) << none << true;
    QTest::newRow("error box") << byTheSeam << ModalOpener([](QWidget* owner) {
        Dialogs::qt().showError(owner, QStringLiteral("Chyba při ukládání do cílového souboru"));
    }) << true;
    QTest::newRow("save question") << byTheSeam << ModalOpener([](QWidget* owner) {
        Dialogs::qt().askYesNoCancel(owner, QStringLiteral("Uložit změny?"));
    }) << true;
    QTest::newRow("yes-no question") << byTheSeam << ModalOpener([](QWidget* owner) {
        Dialogs::qt().askYesNo(owner, QStringLiteral("Smazat původní soubor?"));
    }) << true;
    QTest::newRow("message") << byTheSeam << ModalOpener([](QWidget* owner) {
        Dialogs::qt().showMessage(owner, QStringLiteral("Soubor uložen do: /tmp/a.txt"));
    }) << true;
    QTest::newRow("error report") << byTheSeam << ModalOpener([](QWidget* owner) {
        Dialogs::qt().showErrorReport(owner, QStringLiteral("I/O error 104."));
    }) << true;
    // The file and font dialogs can be resized: they may follow a maximise.
    QTest::newRow("file dialog") << byTheSeam << ModalOpener([](QWidget* owner) {
        Dialogs::qt().chooseFile(owner, Dialogs::FileKind::Open,
                                 QStringLiteral("Textové soubory|*.txt"), {});
    }) << false;
    QTest::newRow("font dialog") << WindowMaker([](QWidget* parent) {
        return std::make_unique<FontColorDialog>(parent);
    }) << none << false;
}

// What the title bar's maximise button asks for, asked of every kind of window over the
// main window: a window whose size cannot follow refuses it at once and keeps its size;
// the program goes on, with its text. On Wayland the compositor would end the connection,
// and with it the program, at a maximised state the window's size cannot take.
void TstDesktop::maximiseRequestEndsNothing() {
    QFETCH(WindowMaker, make);
    QFETCH(ModalOpener, open);
    QFETCH(bool, keepsItsSize);
    if (!onWayland())
        QSKIP("the compositor's maximised state is Wayland's; an X11 window manager asks first");

    MainWindow form{nullptr, declared_->dialogs};
    MainWindowStart start(form);
    QVERIFY(start.exposed);
    auto* memo = form.findChild<MemoEdit*>(QStringLiteral("Memo1"));
    QVERIFY(memo);
    memo->replaceText("Text, ktery prezije maximalizaci okna.");

    bool checked = false;
    const auto maximise = [&](QWidget* window) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QSize size = window->size();
        QVERIFY(askToMaximise(*window));
        // The compositor answers a request at its next round trip; a window that takes it
        // back is maximised for a moment on Wayland.
        QTest::qWait(300);
        QVERIFY(window->isVisible());
        if (keepsItsSize) {
            QTRY_VERIFY_WITH_TIMEOUT(!window->isMaximized(), 5'000);
            QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, 5'000);
        }
        checked = true;
    };
    if (make) {
        const std::unique_ptr<QWidget> window = make(&form);
        start.subject = window.get();
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
        maximise(window.get());
    } else {
        declared_->answerer.expect([&](QWidget* window) {
            maximise(window);
            window->close();
        });
        open(&form);
    }
    QVERIFY(checked);

    // Still connected: a new window is shown, and the text is there.
    QWidget later;
    later.resize(200, 100);
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QCOMPARE(memo->text(), std::string("Text, ktery prezije maximalizaci okna."));
}

// With a seat, the click that the other windows refuse maximises the main window: the click
// is where the button is.
void TstDesktop::mainWindowMaximisesByItsButton() {
    if (!onWayland() || seatClick().isEmpty())
        QSKIP("needs a Wayland compositor with a seat, and VELORN_SEAT_CLICK");
    MainWindow form{nullptr, declared_->dialogs};
    const MainWindowStart start(form);
    QVERIFY(start.exposed);
    const QSize normal = form.size();
    QVERIFY(askToMaximise(form));
    QTRY_VERIFY_WITH_TIMEOUT(form.isMaximized(), 10'000);
    QVERIFY(form.width() > normal.width());
}

// The program itself, as started from a menu: its windows publish the icon at sizes a
// task bar and a window list can show, 48 and more among them.
void TstDesktop::programIconOffersLargeSizes() {
    if (!onX11())
        QSKIP("_NET_WM_ICON is an X11 property");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELORN_EDITOR), {});
    QVERIFY(program.waitForStarted());
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });

    // A window of the program's, as the window manager lists it with its process.
    QString window;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString list =
                run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}).value_or(QString());
            for (const QString& line : list.split(QLatin1Char('\n'))) {
                const QStringList fields = line.simplified().split(QLatin1Char(' '));
                if (fields.size() > 2 && fields[2] == QString::number(program.processId())) {
                    window = fields[0];
                    return true;
                }
            }
            return false;
        },
        10'000));
    // xprop reads the first few kilobytes of a property unless told more.
    const QString icon = run(QStringLiteral("xprop"),
                             {QStringLiteral("-len"), QStringLiteral("10000000"),
                              QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")})
                             .value_or(QString());
    QList<int> sizes;
    const QRegularExpression size(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
    for (auto match = size.globalMatch(icon); match.hasNext();) {
        const auto found = match.next();
        QCOMPARE(found.captured(1), found.captured(2));
        sizes << found.captured(1).toInt();
    }
    std::sort(sizes.begin(), sizes.end());
    QVERIFY2(!sizes.isEmpty() && sizes.last() >= 48, qPrintable(icon.left(200)));
    QCOMPARE(sizes, QList<int>({16, 32, 48, 64, 128, 256}));
}

void TstDesktop::czechKeysType_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    using namespace code;
    const auto altGr = [](const char* row, int key, const char* typed) {
        QTest::newRow(row) << with(RightAlt, key) << QString::fromUtf8(typed);
    };
    // The Czech map's third level, through AltGr.
    altGr("AltGr+Q", Q, "\\");
    altGr("AltGr+W", W, "|");
    altGr("AltGr+E", E, "€");
    altGr("AltGr+V", V, "@");
    altGr("AltGr+F", F, "[");
    altGr("AltGr+G", G, "]");
    altGr("AltGr+B", B, "{");
    altGr("AltGr+N", N, "}");
    altGr("AltGr+Ú", Uacute, "[");
    QTest::newRow("ú") << QString::number(Uacute) << "ú";
    QTest::newRow("Shift+ú") << with(LeftShift, Uacute) << "/";
    // Alt is the menus', never typed: one no menu takes as well.
    QTest::newRow("Alt+X") << with(LeftAlt, X) << "";
    // Redo by both keys (on this map Y is beside the left Shift).
    QTest::newRow("Ctrl+Y redoes")
        << QStringLiteral("%1 %2 %3").arg(A).arg(with(LeftCtrl, Z), with(LeftCtrl, Y)) << "a";
    QTest::newRow("Ctrl+Shift+Z redoes") << QStringLiteral("%1 %2 %3+%4+%5")
                                                .arg(A)
                                                .arg(with(LeftCtrl, Z))
                                                .arg(LeftCtrl)
                                                .arg(LeftShift)
                                                .arg(Z)
                                         << "a";
    QTest::newRow("Ctrl+Z undoes") << QStringLiteral("%1 %2").arg(A).arg(with(LeftCtrl, Z)) << "";
}

// Real keys of the Czech map on X11: AltGr types its characters, Alt types nothing, and
// redo answers Ctrl+Y as well as Ctrl+Shift+Z.
void TstDesktop::czechKeysType() {
    if (!onX11())
        QSKIP("the keyboard map and xdotool's keys are X11's");
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    const CzechKeyboard czech;
    QVERIFY(czech.set);
    ActiveMainWindow w;
    QVERIFY(w.started);
    QVERIFY(pressOnKeyboard(keys));
    // Whatever a key brings comes through the event loop.
    QTest::qWait(200);
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    QTRY_COMPARE(w.typed(), typed);
    QVERIFY(w.answerer.allAnswered());
    w.declared.check();
}

void TstDesktop::czechAccessKeys_data() {
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("itemKey"); // inside the opened menu; 0 for About
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("brings"); // "open", "save", "print", "window", "closes", ""
    using namespace code;
    const auto row = [](const char* name, int menu, int key, const char* item, const char* brings) {
        QTest::newRow(name) << menu << key << item << brings;
    };
    row("Alt+S, N", S, N, "Nov1", "");
    row("Alt+S, O", S, O, "Otevt1", "open");
    row("Alt+S, T", S, T, "Tisk1", "print");
    row("Alt+S, U", S, U, "Uloit1", "save");
    row("Alt+S, J", S, J, "Uloitjako1", "save");
    row("Alt+S, Z", S, Z, "Zavt1", "closes");
    row("Alt+Ú, N", Uacute, N, "Panelnstroj1", "");
    row("Alt+Ú, P", Uacute, P, "Psmo1", "window");
    row("Alt+Ú, Z", Uacute, Z, "Zaifrovat1", "");
    row("Alt+Ú, D", Uacute, D, "Deifrovat1", "");
    row("Alt+Ú, V", Uacute, V, "Spusitifrovnvelkchsoubor1", "window");
    row("Alt+Ú, E", Uacute, E, "Pejtnadek1", "window");
    row("Alt+A", A, 0, "About1", "window");
}

// Real keys of the Czech map on X11: Alt with a menu's access key opens it, the item's
// access key runs its command, and nothing is typed.
void TstDesktop::czechAccessKeys() {
    if (!onX11())
        QSKIP("the keyboard map and xdotool's keys are X11's");
    QFETCH(int, menuKey);
    QFETCH(int, itemKey);
    QFETCH(QString, item);
    QFETCH(QString, brings);
    const CzechKeyboard czech;
    QVERIFY(czech.set);
    ActiveMainWindow w;
    QVERIFY(w.started);
    QStringList ran;
    const auto actions = w.form.findChildren<QAction*>(Qt::FindDirectChildrenOnly);
    for (QAction* action : actions)
        connect(action, &QAction::triggered, action,
                [&ran, action] { ran << action->objectName(); });
    if (brings == QLatin1String("open"))
        w.declared.dialogs.expectOpen(std::nullopt);
    else if (brings == QLatin1String("save"))
        w.declared.dialogs.expectSave(std::nullopt);
    else if (brings == QLatin1String("print"))
        w.declared.dialogs.expectPrint(std::nullopt);
    else if (brings == QLatin1String("window"))
        w.answerer.expect(ModalAnswerer::closeWindow());

    QVERIFY(pressOnKeyboard(with(code::LeftAlt, menuKey)));
    if (itemKey != 0) {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), 5000);
        QVERIFY(pressOnKeyboard(QString::number(itemKey)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ran, QStringList{item}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.answerer.allAnswered(), 5000);
    QTRY_COMPARE(w.form.isVisible(), brings != QLatin1String("closes"));
    QCOMPARE(w.typed(), QString());
    QCOMPARE(w.declared.dialogs.unexpected, QStringList{});
    w.declared.check();
}

void TstDesktop::goToLineByKeys_data() {
    QTest::addColumn<bool>("czech");
    QTest::addColumn<QString>("number");
    QTest::newRow("US map") << false << "250";
    QTest::newRow("Czech map, digits by Shift") << true << "107";
}

// Real keys on X11: Ctrl+G opens the window over the main window, the number typed on the
// keyboard and Return put the caret at that line's start, and the line shows.
void TstDesktop::goToLineByKeys() {
    if (!onX11())
        QSKIP("the keyboard map and xdotool's keys are X11's");
    QFETCH(bool, czech);
    QFETCH(QString, number);
    std::optional<CzechKeyboard> map;
    if (czech) {
        map.emplace();
        QVERIFY(map->set);
    }
    ActiveMainWindow w;
    QVERIFY(w.started);
    std::string text;
    for (int i = 1; i <= 300; ++i)
        text += "Radek " + std::to_string(i) + (i < 300 ? "\r\n" : "");
    w.memo->replaceText(text);
    w.memo->setCaret(0);

    QString keys;
    for (const QChar c : number)
        keys += (czech ? with(code::LeftShift, code::digit(c)) : QString::number(code::digit(c))) +
                QLatin1Char(' ');
    keys += QString::number(code::Return);
    QString title;
    w.answerer.expect([&](QWidget* window) {
        title = window->windowTitle();
        // The keyboard's keys go to the window once the window manager has given it the focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(pressOnKeyboard(keys));
        // The keys come through the X server as the event loop turns.
        if (!QTest::qWaitFor([&] { return !window->isVisible(); }, 5000))
            qWarning("the window is still open after the keys");
        ModalAnswerer::verifyClosed(window, keys);
    });
    QVERIFY(pressOnKeyboard(with(code::LeftCtrl, code::G)));
    QTRY_VERIFY_WITH_TIMEOUT(w.answerer.allAnswered(), 10'000);

    QCOMPARE(title, QStringLiteral("Přejít na řádek"));
    const std::int64_t line = number.toLongLong() - 1;
    QTRY_COMPARE(w.memo->caret(), w.memo->textModel().lineStart(line));
    QVERIFY(w.memo->viewport()->rect().contains(w.memo->caretRect()));
    QVERIFY(!w.memo->hasSelection());
    w.declared.check();
}

QTEST_MAIN(TstDesktop)
#include "tst_desktop.moc"
