#pragma once

#include "platform/dialogs.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace velorn {

// Shows Qt's own open or save dialog offering `offered`: the confirmed full name, or
// nothing when it was cancelled. `filter` is in the "Name|*.ext|Name|*.*" form; the first
// entry is chosen at start. Neither dialog adds an extension, asks before a file is
// replaced, or insists that the file exists.
std::optional<QString> runQtFileDialog(QWidget* parent, Dialogs::FileKind kind,
                                       const QString& filter, const QString& offered);

// Turns "A|*.txt|B|*.*" into Qt's name filters: "A (*.txt)", "B (*)"; "*.*" stands for
// every file, as it does on Windows, also one whose name has no dot.
QStringList nameFilters(const QString& filter);

} // namespace velorn
