#include "ui/go_to_line_window.h"

#include "document/text_model.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <climits>
#include <utility>

namespace velorn {

namespace {

// The window's texts.
const char16_t* const Title = u"Přejít na řádek";
const char16_t* const NumberCaption = u"Číslo řádku (1 až %1):";
const char16_t* const OkCaption = u"OK";
const char16_t* const CancelCaption = u"Zrušit";

// Every line but the last ends with two bytes, so a text the model can hold has fewer
// lines than an int counts: the field's numbers are ints.
static_assert(TextModel::Capacity / 2 + 1 <= INT_MAX);

// A spin box whose number beyond the range still shows as typed, and is not taken: Qt's
// refuses the key that makes it (a typed 18 of 17 lines would stay 1), and Enter would put
// back the number before a 0.
class LineNumberBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    // Every change of the text, a number out of the range included (QSpinBox::textChanged
    // comes for numbers in it only).
    template <typename Handler> void onEdited(Handler&& handler) {
        connect(lineEdit(), &QLineEdit::textChanged, this, std::forward<Handler>(handler));
    }

protected:
    QValidator::State validate(QString& input, int& position) const override {
        const QValidator::State state = QSpinBox::validate(input, position);
        if (state != QValidator::Invalid)
            return state;
        const QString typed = input.trimmed();
        const bool digitsOnly =
            !typed.isEmpty() && typed.size() <= 10 &&
            std::all_of(typed.begin(), typed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        return digitsOnly ? QValidator::Intermediate : QValidator::Invalid;
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !hasAcceptableInput()) {
            // The number stays for the user to mend; the window stays open.
            event->accept();
            return;
        }
        QSpinBox::keyPressEvent(event);
    }
};

} // namespace

GoToLineWindow::GoToLineWindow(QWidget* parent, std::int64_t lineCount, std::int64_t currentLine)
    : ModalWindow(parent) {
    // The handles the tests and assistive technology find, named where they are made.
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QString::fromUtf16(Title));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(257, 97);

    const int lines = static_cast<int>(std::clamp<std::int64_t>(lineCount, 1, INT_MAX));
    auto* caption = new QLabel(QString::fromUtf16(NumberCaption).arg(lines), this);
    caption->setObjectName(QStringLiteral("Label1"));
    caption->move(8, 12);

    auto* number = new LineNumberBox(this);
    number_ = number;
    number_->setObjectName(QStringLiteral("SpinEdit1"));
    number_->setGeometry(8, 30, 241, 21);
    number_->setRange(1, lines);
    number_->setValue(static_cast<int>(std::clamp<std::int64_t>(currentLine + 1, 1, lines)));
    number_->selectAll();
    caption->setBuddy(number_);

    okButton_ = new QPushButton(QString::fromUtf16(OkCaption), this);
    okButton_->setObjectName(QStringLiteral("Button1"));
    okButton_->setGeometry(93, 62, 75, 25);
    okButton_->setAutoDefault(false);
    okButton_->setDefault(true);
    auto* cancelButton = new QPushButton(QString::fromUtf16(CancelCaption), this);
    cancelButton->setObjectName(QStringLiteral("Button2"));
    cancelButton->setGeometry(174, 62, 75, 25);
    cancelButton->setAutoDefault(false);

    finishLayout(TitleButtons::CloseOnly, {caption});
    setAnswerButtons(okButton_, cancelButton);
    number_->setFocus();

    connect(okButton_, &QPushButton::clicked, this, &GoToLineWindow::accept);
    connect(cancelButton, &QPushButton::clicked, this, &GoToLineWindow::reject);
    number->onEdited([this] { okButton_->setEnabled(number_->hasAcceptableInput()); });
}

GoToLineWindow::~GoToLineWindow() = default;

std::optional<std::int64_t> GoToLineWindow::ask(QWidget* parent, std::int64_t lineCount,
                                                std::int64_t currentLine) {
    // Held by a QPointer: the parent may take the window with it while it is shown.
    QPointer<GoToLineWindow> form = new GoToLineWindow(parent, lineCount, currentLine);
    const bool accepted = form->exec() == QDialog::Accepted;
    std::optional<std::int64_t> line;
    if (form && accepted)
        line = form->chosenLine();
    delete form;
    return line;
}

std::optional<std::int64_t> GoToLineWindow::chosenLine() const {
    if (!number_->hasAcceptableInput())
        return std::nullopt;
    return std::int64_t{number_->value()} - 1;
}

void GoToLineWindow::accept() {
    if (chosenLine())
        ModalWindow::accept();
}

} // namespace velorn
