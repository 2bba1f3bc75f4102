#include "font_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Qt's font dialog as a part of ours: Enter and Esc go on to the dialog around it (a
// QDialog would take Enter itself even when it shows no buttons).
class EmbeddedFontDialog : public QFontDialog {
public:
    using QFontDialog::QFontDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->ignore();
            return;
        default:
            QFontDialog::keyPressEvent(event);
        }
    }
};

} // namespace

const std::array<FontColorDialog::NamedColor, 16>& FontColorDialog::basicColors() {
    static const std::array<NamedColor, 16> colors{{
        {QColor(0, 0, 0), "Černá"},
        {QColor(128, 0, 0), "Kaštanová"},
        {QColor(0, 128, 0), "Zelená"},
        {QColor(128, 128, 0), "Olivová"},
        {QColor(0, 0, 128), "Námořnická modř"},
        {QColor(128, 0, 128), "Nachová"},
        {QColor(0, 128, 128), "Modrozelená"},
        {QColor(128, 128, 128), "Šedá"},
        {QColor(192, 192, 192), "Stříbrná"},
        {QColor(255, 0, 0), "Červená"},
        {QColor(0, 255, 0), "Limetková"},
        {QColor(255, 255, 0), "Žlutá"},
        {QColor(0, 0, 255), "Modrá"},
        {QColor(255, 0, 255), "Fuchsiová"},
        {QColor(0, 255, 255), "Azurová"},
        {QColor(255, 255, 255), "Bílá"},
    }};
    return colors;
}

FontColorDialog::FontColorDialog(QWidget* parent)
    : QDialog(parent)
    , fonts_(new EmbeddedFontDialog(this))
    , colors_(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Písmo"));

    // Qt's own font dialog, embedded as a plain widget without its buttons.
    fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts_->setWindowFlags(Qt::Widget);
    fonts_->setSizeGripEnabled(false);
    // Enter in its lists of faces and styles accepts the embedded part: that speaks for
    // the whole dialog.
    connect(fonts_, &QDialog::rejected, this, &QDialog::reject);
    connect(fonts_, &QDialog::accepted, this, &QDialog::accept);

    for (const NamedColor& entry : basicColors()) {
        QPixmap swatch(16, 12);
        swatch.fill(entry.color);
        colors_->addItem(QIcon(swatch), QString::fromUtf8(entry.name), entry.color);
    }
    auto* colorLabel = new QLabel(QStringLiteral("&Barva:"), this);
    colorLabel->setBuddy(colors_);

    // Standard buttons, so they speak the language of the embedded font choice.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Enter anywhere, the size field included, means OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* colorRow = new QFormLayout;
    colorRow->addRow(colorLabel, colors_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fonts_);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

void FontColorDialog::setCurrent(const QFont& font, const QColor& color) {
    fonts_->setCurrentFont(font);
    const int index = colors_->findData(color);
    colors_->setCurrentIndex(index >= 0 ? index : 0);
}

QFont FontColorDialog::selectedFont() const {
    return fonts_->currentFont();
}

QColor FontColorDialog::selectedColor() const {
    return colors_->currentData().value<QColor>();
}
