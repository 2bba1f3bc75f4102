#include "platform/file_dialogs.h"

#include <QFile>
#include <QFileDialog>

namespace velorn {

QtFileDialog::QtFileDialog(QWidget* parent, Kind kind, const QString& filter)
    : parent_(parent)
    , kind_(kind)
    , filter_(filter) {}

QStringList QtFileDialog::nameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file, also one without a dot in its name.
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

std::optional<QString> QtFileDialog::run(QWidget* parent, Kind kind, const QString& filter,
                                         const QString& offered) {
    QFileDialog dialog(parent);
    // Qt's own dialog: the same on every desktop, and one a test can answer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The filter's names alone, as given; the patterns stay out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // A name is taken as typed: it need not exist, and no extension is added.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(filter));
    if (!offered.isEmpty())
        dialog.selectFile(offered);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

bool QtFileDialog::Execute() {
    const std::optional<QString> chosen = run(parent_, kind_, filter_, fileName_);
    if (!chosen)
        return false;
    fileName_ = *chosen;
    return true;
}

std::string QtFileDialog::FileName() const {
    return QFile::encodeName(fileName_).toStdString();
}

} // namespace velorn
