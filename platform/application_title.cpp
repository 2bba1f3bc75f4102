#include "platform/application_title.h"

#include <QCoreApplication>

#include <algorithm>

namespace velorn {

QString applicationTitle(const QString& executablePath) {
    // Both separators: a Windows path may come in either form.
    const qsizetype lastSeparator =
        std::max(executablePath.lastIndexOf(u'/'), executablePath.lastIndexOf(u'\\'));
    QString title = executablePath.mid(lastSeparator + 1);
    const qsizetype firstStop = title.indexOf(u'.');
    if (firstStop >= 0)
        title.truncate(firstStop);
    // The first character keeps its case, whole: it may be a surrogate pair.
    const qsizetype first = title.size() > 1 && title.at(0).isHighSurrogate() ? 2 : 1;
    if (title.size() > first)
        title = title.left(first) + title.mid(first).toLower();
    return title;
}

QString applicationTitle() {
    return applicationTitle(QCoreApplication::applicationFilePath());
}

} // namespace velorn
