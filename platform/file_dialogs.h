#pragma once

#include "services/services.h"

#include <QString>

#include <optional>

class QWidget;

namespace velorn {

// An open or save dialog on QFileDialog. `filter` is in the "Name|*.ext|Name|*.*" form;
// the first entry is chosen at start. Neither dialog adds an extension, asks before a
// file is replaced, or insists that the file exists. Each Execute offers the full name
// chosen last in this dialog.
class QtFileDialog : public FileDialog {
public:
    enum class Kind { Open, Save };
    QtFileDialog(QWidget* parent, Kind kind, const QString& filter);
    bool Execute() override;
    std::string FileName() const override;

    // Shows one such dialog offering `offered`: the confirmed full name, or nothing.
    static std::optional<QString> run(QWidget* parent, Kind kind, const QString& filter,
                                      const QString& offered);

    // Turns "A|*.txt|B|*.*" into Qt's name filters: "A (*.txt)", "B (*)"; "*.*" stands
    // for every file, as it does on Windows, also one whose name has no dot.
    static QStringList nameFilters(const QString& filter);

private:
    QWidget* parent_;
    Kind kind_;
    QString filter_;
    QString fileName_;
};

} // namespace velorn
