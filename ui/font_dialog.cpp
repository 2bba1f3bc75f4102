#include "ui/font_dialog.h"

#include "platform/title_bar.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace velorn {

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
    // Source texts in English; the names shown come through tr().
    static const std::array<NamedColor, 16> colors{{
        {QColor(0, 0, 0), QT_TR_NOOP("Black")},
        {QColor(128, 0, 0), QT_TR_NOOP("Maroon")},
        {QColor(0, 128, 0), QT_TR_NOOP("Green")},
        {QColor(128, 128, 0), QT_TR_NOOP("Olive")},
        {QColor(0, 0, 128), QT_TR_NOOP("Navy")},
        {QColor(128, 0, 128), QT_TR_NOOP("Purple")},
        {QColor(0, 128, 128), QT_TR_NOOP("Teal")},
        {QColor(128, 128, 128), QT_TR_NOOP("Gray")},
        {QColor(192, 192, 192), QT_TR_NOOP("Silver")},
        {QColor(255, 0, 0), QT_TR_NOOP("Red")},
        {QColor(0, 255, 0), QT_TR_NOOP("Lime")},
        {QColor(255, 255, 0), QT_TR_NOOP("Yellow")},
        {QColor(0, 0, 255), QT_TR_NOOP("Blue")},
        {QColor(255, 0, 255), QT_TR_NOOP("Fuchsia")},
        {QColor(0, 255, 255), QT_TR_NOOP("Aqua")},
        {QColor(255, 255, 255), QT_TR_NOOP("White")},
    }};
    return colors;
}

FontColorDialog::FontColorDialog(QWidget* parent)
    : QDialog(parent)
    , fonts_(new EmbeddedFontDialog(this))
    , colors_(new QComboBox(this)) {
    // The dialog speaks the language of Qt's part of it (see DesktopSetup).
    setWindowTitle(tr("Font"));
    keepFromMaximising(*this);

    // Qt's own font dialog, embedded as a plain widget without its buttons.
    fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts_->setWindowFlags(Qt::Widget);
    fonts_->setSizeGripEnabled(false);
    // Enter in its lists of faces and styles accepts the embedded part: that speaks for
    // the whole dialog.
    connect(fonts_, &QDialog::rejected, this, &QDialog::reject);
    connect(fonts_, &QDialog::accepted, this, &QDialog::accept);

    for (const NamedColor& entry : basicColors())
        addSwatch(entry.color, tr(entry.name));
    // The theme's text colour, which is what the memo shows before any choice: under a
    // dark theme none of the basic colours may be it.
    addSwatch(palette().color(QPalette::WindowText), tr("Window text"));
    auto* colorLabel = new QLabel(tr("&Color:"), this);
    colorLabel->setBuddy(colors_);

    // Standard buttons, so they speak the language of the embedded font choice.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Enter anywhere, the size field included, means OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(colors_, &QComboBox::currentIndexChanged, this, &FontColorDialog::colorSample);

    auto* colorRow = new QFormLayout;
    colorRow->addRow(colorLabel, colors_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fonts_);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

void FontColorDialog::addSwatch(const QColor& color, const QString& name) {
    QPixmap swatch(16, 12);
    swatch.fill(color);
    colors_->addItem(QIcon(swatch), name, color);
}

void FontColorDialog::setCurrent(const QFont& font, const QColor& color) {
    // Qt's part lists the faces that exist: it is shown the face the font resolves to,
    // not a name that stands for it (which it would take for the application's font).
    const QFontInfo real(font);
    QFont shown = font;
    shown.setFamily(real.family());
    // And the face's own name of the style: Qt's part would look for the name it makes
    // up itself, which is translated, and take the first style when that is not found.
    const QStringList styles = QFontDatabase::styles(real.family());
    for (const QString& style : styles) {
        if (QFontDatabase::weight(real.family(), style) == real.weight() &&
            QFontDatabase::italic(real.family(), style) == real.italic()) {
            shown.setStyleName(style);
            break;
        }
    }
    fonts_->setCurrentFont(shown);
    // A colour of an earlier theme keeps its place too.
    if (colors_->findData(color) < 0)
        addSwatch(color, color.name());
    colors_->setCurrentIndex(colors_->findData(color));
    colorSample();
}

// Qt's sample shows the chosen colour too: Qt's part draws it in the font alone.
void FontColorDialog::colorSample() {
    if (QLineEdit* shown = sample()) {
        QPalette colored = shown->palette();
        colored.setColor(QPalette::Text, selectedColor());
        shown->setPalette(colored);
    }
}

QLineEdit* FontColorDialog::sample() const {
    // Qt's part keeps its sample text in the one line edit inside a group box, its sample's;
    // the others are the fields above its lists.
    const auto edits = fonts_->findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits)
        if (qobject_cast<QGroupBox*>(edit->parentWidget()))
            return edit;
    return nullptr;
}

QFont FontColorDialog::selectedFont() const {
    return fonts_->currentFont();
}

QColor FontColorDialog::selectedColor() const {
    return colors_->currentData().value<QColor>();
}

} // namespace velorn
