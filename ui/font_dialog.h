#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

#include <array>

class QComboBox;
class QFontDialog;
class QLineEdit;

namespace velorn {

// The font dialog of the main window: Qt's font choice (face, style, size, underline,
// strike-out) with the text colour added: one of the 16 basic colours, or the theme's
// window-text colour.
class FontColorDialog : public QDialog {
    Q_OBJECT

public:
    explicit FontColorDialog(QWidget* parent = nullptr);

    void setCurrent(const QFont& font, const QColor& color);
    QFont selectedFont() const;
    QColor selectedColor() const;

    QFontDialog* fontChooser() const { return fonts_; }
    QComboBox* colorChooser() const { return colors_; }
    // The sample text of Qt's part, drawn in the chosen font and colour.
    QLineEdit* sample() const;

    struct NamedColor {
        QColor color;
        const char* name;
    };
    // The 16 basic colours, in the order the list shows them; the theme's window-text
    // colour follows them. Names are source texts for tr().
    static const std::array<NamedColor, 16>& basicColors();

private:
    void addSwatch(const QColor& color, const QString& name);
    void colorSample();

    QFontDialog* fonts_;
    QComboBox* colors_;
};

} // namespace velorn
