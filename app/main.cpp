#include "qt_translation.h"
#include "unit1.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    // The program reads no command line: Qt is given the program's name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.velorn.editor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));

    QTranslator qtTranslation;
    const QLocale locale;
    if (loadQtTranslation(qtTranslation, locale))
        QApplication::installTranslator(&qtTranslation);
    else if (locale.language() == QLocale::Czech)
        qWarning("Qt's Czech translation (qtbase_cs) was not found; the dialogs stay English");

    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
