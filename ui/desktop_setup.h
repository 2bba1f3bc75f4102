#pragma once

#include "textfile/held_folder.h"

#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace velorn {

// What the program sets up before its first window, for as long as it runs:
// - the faces that stand in for "MS Sans Serif", the face the windows were laid out for,
//   so that every text fits the place laid out for it;
// - the language of the dialogs: Qt's own translation and the program's additions to
//   Qt's dialogs, Czech under a Czech locale, English otherwise;
// - a private, temporary place for the settings Qt's own parts write (the file dialogs'
//   history and last folder), so the program keeps nothing between runs.
class DesktopSetup {
public:
    explicit DesktopSetup(const QLocale& locale = QLocale());
    ~DesktopSetup();
    DesktopSetup(const DesktopSetup&) = delete;
    DesktopSetup& operator=(const DesktopSetup&) = delete;

    // Faces of the same widths first, then the platform's sans.
    static QStringList layoutFaceSubstitutes();
    static void installLayoutFaceSubstitutes();

    // Whether the dialogs speak Czech.
    bool dialogsInCzech() const { return czech_; }
    // Where the user-scope settings go while the program runs; empty when no private
    // folder could be made.
    QString settingsPath() const;

private:
    void installTranslations(const QLocale& locale);

    HeldFolder settings_;
    QTranslator qtTranslation_;
    QTranslator programTranslation_;
    bool czech_ = false;
};

} // namespace velorn
