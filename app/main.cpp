#include "cipher/work_folder.h"
#include "platform/dialogs.h"
#include "platform/termination_signals.h"
#include "ui/command_line.h"
#include "ui/desktop_setup.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // The command line is the program's own: --help and --version answer without a
    // display, and Qt is given the program's name alone.
    const velorn::CommandLine commandLine =
        velorn::parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (commandLine.action) {
    case velorn::CommandLine::Action::Help:
    case velorn::CommandLine::Action::Version:
        std::cout << commandLine.line << '\n';
        return commandLine.exitStatus();
    case velorn::CommandLine::Action::Fail:
        std::cerr << commandLine.line << '\n';
        return commandLine.exitStatus();
    case velorn::CommandLine::Action::Run:
        break;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    velorn::EditorApplication application(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.velorn.editor"));
    // Every size the icon is drawn at, so the task bar and the window list each take
    // their own instead of a scaled 32 x 32.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/program-icon/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Faces, the dialogs' language and a private place for Qt's settings, before the
    // first window.
    const velorn::DesktopSetup desktop;
    // The text a crashed editor job left in its work folder goes now.
    velorn::removeStaleWorkFolders();

    velorn::MainWindow window(nullptr, velorn::Dialogs::qt());
    // A signal to end is taken in the event loop: the unsaved text is kept first.
    const velorn::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &velorn::TerminationSignals::received, &window,
                     &velorn::MainWindow::endFromOutside);
    QObject::connect(&application, &velorn::EditorApplication::quitRequested, &window,
                     &velorn::MainWindow::endFromOutside);
    if (!commandLine.file.empty())
        window.openAtStart(commandLine.file);
    window.show();
    return QApplication::exec();
}
