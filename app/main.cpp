#include "cipher/work_folder.h"
#include "ui/desktop_setup.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    // The program reads no command line: Qt is given the program's name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.velorn.editor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
    // Faces, the dialogs' language and a private place for Qt's settings, before the
    // first window.
    const velorn::DesktopSetup desktop;
    // The text a crashed editor job left in its work folder goes now.
    velorn::removeStaleWorkFolders();

    velorn::MainWindow window;
    window.show();
    return QApplication::exec();
}
