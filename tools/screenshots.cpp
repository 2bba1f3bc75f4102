// Takes the README's pictures of the windows: each window is made as the program makes
// it, put in a state worth showing, and grabbed into DIR/<name>.png.
// Usage: velorn_screenshots DIR (run under Xvfb by scripts/screenshots).

#include "platform/gauge.h"
#include "ui/about_window.h"
#include "ui/desktop_setup.h"
#include "ui/file_cipher_window.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"
#include "ui/splash_window.h"
#include "ui/windows1250.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

using namespace velorn;

namespace {

// Runs the event loop for `ms` milliseconds, or until `done` holds.
bool waitFor(int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (done && done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return !done || done();
}

bool save(QWidget& window, const QString& path) {
    window.show();
    if (!waitFor(5000,
                 [&] { return window.windowHandle() && window.windowHandle()->isExposed(); })) {
        std::fprintf(stderr, "%s: the window was never shown\n", qPrintable(path));
        return false;
    }
    // A maximised window takes the size the window manager gives it.
    waitFor(2000, [&] { return !window.isMaximized() || window.width() > window.minimumWidth(); });
    waitFor(200, {}); // let the first paint settle
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    window.close();
    return true;
}

// Runs `command` of a started main window and takes the picture of the modal window it
// opens, which is then closed (a question closed counts as No).
bool saveModal(MainWindow& form, const char* command, const QString& path) {
    bool saved = false;
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (seen || !modal || !modal->windowHandle() || !modal->windowHandle()->isExposed())
            return;
        seen = true;
        waitFor(200, {}); // let the first paint settle
        saved = modal->grab().save(path);
        modal->close();
    });
    watch.start(20);
    form.findChild<QAction*>(QString::fromLatin1(command))->trigger();
    if (!seen)
        std::fprintf(stderr, "%s: no window came up\n", qPrintable(path));
    else if (!saved)
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the program sets up, for a Czech user.
    const DesktopSetup desktop(QLocale(QLocale::Czech, QLocale::Czechia));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    // The main window with its toolbar and a letter, in its normal size or maximised.
    // The letter in the picture, opened from a file: closing the picture's window must
    // not ask to save it.
    const QTemporaryDir letterFolder;
    const std::string letter = letterFolder.filePath(QStringLiteral("dopis.txt")).toStdString();
    {
        const std::string text = encodeWindows1250(
            u"Vážená paní Nováková,\r\n\r\n"
            u"děkujeme za Vaši objednávku č. 2024/117. Zboží odešleme ve čtvrtek,\r\n"
            u"fakturu a dodací list najdete v příloze.\r\n\r\n"
            u"Příliš žluťoučký kůň úpěl ďábelské ódy.\r\n\r\n"
            u"S pozdravem\r\n"
            u"Jan Dvořák\r\n"
            u"Velorn Software CZ");
        QFile file(QString::fromStdString(letter));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), static_cast<qint64>(text.size())) !=
                static_cast<qint64>(text.size()) ||
            !file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", letter.c_str());
            return 1;
        }
    }
    const auto mainWindow = [&letter](Qt::WindowState state) {
        auto form = std::make_unique<MainWindow>(nullptr, Dialogs::qt());
        form->setWindowState(state);
        form->findChild<QAction*>(QStringLiteral("Panelnstroj1"))->trigger();
        form->session().openWithoutAsking(letter);
        return form;
    };
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QWidget>()>>> windows{
        {QStringLiteral("main-window"), [&] { return mainWindow(Qt::WindowNoState); }},
        {QStringLiteral("main-window-maximised"), [&] { return mainWindow(Qt::WindowMaximized); }},
        // The search bar with its replace row, a word typed without its marks found.
        {QStringLiteral("search-bar"),
         [&] {
             auto form = mainWindow(Qt::WindowNoState);
             // Shown first: the bar counts its matches while it is seen.
             form->show();
             form->findChild<QAction*>(QStringLiteral("Nahradit1"))->trigger();
             form->findChild<QLineEdit*>(QStringLiteral("SearchField"))
                 ->setText(QStringLiteral("zlutoucky"));
             form->findChild<QLineEdit*>(QStringLiteral("ReplaceField"))
                 ->setText(QStringLiteral("žlutý"));
             form->findChild<QAbstractButton*>(QStringLiteral("IgnoreMarksBox"))->click();
             form->findChild<QAbstractButton*>(QStringLiteral("FindNextButton"))->click();
             return form;
         }},
        {QStringLiteral("file-cipher-window"),
         [] {
             auto form = std::make_unique<FileCipherWindow>(nullptr, Dialogs::qt());
             form->findChild<QLineEdit*>(QStringLiteral("Edit1"))
                 ->setText(QStringLiteral("/home/jana/Dokumenty/dopis.txt"));
             form->findChild<QLineEdit*>(QStringLiteral("Edit2"))
                 ->setText(QStringLiteral("/home/jana/Dokumenty/dopis.sif"));
             form->findChild<Gauge*>(QStringLiteral("Gauge1"))->setProgress(64);
             return form;
         }},
        {QStringLiteral("splash"),
         [] { return std::make_unique<SplashWindow>(nullptr, Dialogs::qt()); }},
        {QStringLiteral("about"),
         [] { return std::make_unique<AboutWindow>(nullptr, Dialogs::qt()); }},
    };

    bool ok = true;
    for (const auto& [name, make] : windows) {
        const std::unique_ptr<QWidget> window = make();
        ok = save(*window, dir.filePath(name + QStringLiteral(".png"))) && ok;
    }

    // The font dialog and the question before changes are lost, as the main window
    // brings them up once its splash has gone.
    MainWindow form(nullptr, Dialogs::qt());
    form.show();
    ok = waitFor(5000, [&] { return form.startFinished(); }) && ok;
    ok = saveModal(form, "Psmo1", dir.filePath(QStringLiteral("font-dialog.png"))) && ok;
    ok = saveModal(form, "Pejtnadek1", dir.filePath(QStringLiteral("go-to-line.png"))) && ok;
    form.findChild<MemoEdit*>(QStringLiteral("Memo1"))
        ->replaceText(encodeWindows1250(u"Rozepsaný dopis"));
    // The question closed counts as Cancel; the window goes without a close to ask again.
    ok = saveModal(form, "Nov1", dir.filePath(QStringLiteral("save-question.png"))) && ok;
    return ok ? 0 : 1;
}
