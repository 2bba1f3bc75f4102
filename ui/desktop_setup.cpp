#include "ui/desktop_setup.h"

#include "platform/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QSettings>

namespace velorn {

namespace {

// The face the windows' layouts were made for: its widths decide what fits where.
const QString LayoutFace = QStringLiteral("MS Sans Serif");

} // namespace

DesktopSetup::DesktopSetup(const QLocale& locale)
    : settings_(QDir::tempPath() + QStringLiteral("/velorn-settings-XXXXXX")) {
    // Before any QSettings is made: Qt's file dialogs keep their history and last folder
    // in the user's QtProject.conf. Here they keep it until the program ends.
    if (settings_.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
    } else {
        qWarning("No private folder for Qt's settings (%s); the file dialogs keep theirs in "
                 "the user's configuration",
                 qPrintable(settings_.errorString()));
    }
    installLayoutFaceSubstitutes();
    installTranslations(locale);
}

DesktopSetup::~DesktopSetup() = default;

QStringList DesktopSetup::layoutFaceSubstitutes() {
    return {
        // Drawn to the same widths: Microsoft's own successor, then the faces that keep
        // Arial's (and so Helvetica's) metrics.
        QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("Liberation Sans"),
        QStringLiteral("Arimo"),
        QStringLiteral("Arial"),
        QStringLiteral("Nimbus Sans"),
        QStringLiteral("Helvetica"),
        // Wider, but always there.
        QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(),
    };
}

void DesktopSetup::installLayoutFaceSubstitutes() {
    // Qt's substitution table serves every window and dialog alike, the font dialog's
    // list of faces included; faces already listed are not added twice.
    QFont::insertSubstitutions(LayoutFace, layoutFaceSubstitutes());
}

QString DesktopSetup::settingsPath() const {
    return settings_.isValid() ? settings_.path() : QString();
}

void DesktopSetup::installTranslations(const QLocale& locale) {
    if (locale.language() != QLocale::Czech)
        return;
    // Both or neither, so no dialog mixes two languages.
    if (!loadQtTranslation(qtTranslation_, locale)) {
        qWarning("Qt's Czech translation (qtbase_cs) was not found; the dialogs stay English");
        return;
    }
    // Embedded by the build (ui/translations).
    if (!programTranslation_.load(QStringLiteral("velorn_cs"), QStringLiteral(":/i18n"))) {
        qWarning("The program's Czech translation (velorn_cs) is missing; the dialogs stay "
                 "English");
        return;
    }
    QCoreApplication::installTranslator(&qtTranslation_);
    QCoreApplication::installTranslator(&programTranslation_);
    czech_ = true;
}

} // namespace velorn
