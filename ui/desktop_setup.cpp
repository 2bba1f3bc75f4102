#include "ui/desktop_setup.h"

#include "platform/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QSettings>

#include <string>
#include <string_view>

namespace velorn {

namespace {

// The face the windows' layouts were made for: its widths decide what fits where.
const QString LayoutFace = QStringLiteral("MS Sans Serif");

constexpr std::string_view SettingsPrefix = "velorn-settings-";

// What Qt keeps in the private settings folder: its settings file and the lock beside it.
bool isQtSettingsFile(std::string_view name) {
    return name.starts_with("QtProject");
}

// The settings folder of a run that was killed goes before this run makes its own.
std::string settingsBase() {
    const std::string base = QDir::tempPath().toStdString();
    removeStaleHeldFolders({base}, SettingsPrefix, isQtSettingsFile);
    return base;
}

} // namespace

DesktopSetup::DesktopSetup(const QLocale& locale)
    : settings_(settingsBase(), SettingsPrefix) {
    // Before any QSettings is made: Qt's file dialogs keep their history and last folder
    // in the user's QtProject.conf. Here they keep it until the program ends.
    if (const QString path = settingsPath(); !path.isEmpty()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    } else {
        qWarning("No private folder for Qt's settings (I/O error %d); the file dialogs keep "
                 "theirs in the user's configuration",
                 settings_.error().code);
    }
    installLayoutFaceSubstitutes();
    installTranslations(locale);
}

DesktopSetup::~DesktopSetup() {
    // Qt's settings file written meanwhile goes with the folder; what cannot be removed
    // is stale, and the next start removes it.
    const QString path = settingsPath();
    if (path.isEmpty())
        return;
    QDir folder(path);
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (isQtSettingsFile(name.toStdString()))
            folder.remove(name);
    }
    settings_.remove();
}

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
    return QString::fromStdString(settings_.path());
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
