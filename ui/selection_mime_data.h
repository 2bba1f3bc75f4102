#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace velorn {

// The memo's selection as the clipboard, the primary selection and a drag offer it: its
// bytes in the memo's own format, and text/plain with \n line breaks. The text is made
// only when someone asks for it, once; the bytes may come from the memo's text itself
// until keep() takes a copy.
class SelectionMimeData : public QMimeData {
    Q_OBJECT
public:
    // The MIME type of the raw Windows-1250 bytes, for the memo's own paste and drops.
    static const QString BytesFormat;

    // Bytes taken now.
    explicit SelectionMimeData(std::string bytes);
    // Bytes read from `source` when first asked for, or at keep().
    explicit SelectionMimeData(std::function<std::string()> source);

    // Takes the bytes from the source now, before the text they come from changes.
    // Throws std::bad_alloc when there is no memory for them.
    void keep();
    // How many times the text has been made, for the tests of its laziness.
    int textsMade() const { return textsMade_; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const std::string& bytes() const;

    std::function<std::string()> source_;
    mutable std::optional<std::string> bytes_;
    mutable std::optional<QString> text_;
    mutable int textsMade_ = 0;
};

} // namespace velorn
