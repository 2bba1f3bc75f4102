#pragma once

class QLocale;
class QTranslator;

namespace velorn {

// Loads Qt's own Czech translation into `translator` when `locale` is Czech, so the
// file and font dialogs and the memo's context menu speak Czech. Returns whether it was
// loaded; any other language keeps Qt's English.
bool loadQtTranslation(QTranslator& translator, const QLocale& locale);

} // namespace velorn
