/*
 * Picks Qt's Czech catalogue from Qt's own translations directory; the translator takes effect
 * only once the caller installs it.
 */
#include "platform/qt_translation.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velorn {

bool loadQtTranslation(QTranslator& translator, const QLocale& locale) {
    if (locale.language() != QLocale::Czech)
        return false;
    return translator.load(QStringLiteral("qtbase_cs"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace velorn
