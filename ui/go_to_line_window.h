#pragma once

#include "ui/modal_window.h"

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace velorn {

// The window of "Přejít na řádek…": the number of a line of the text, from 1 to the count
// of lines it shows, starting at the caret's line. Enter is OK, Esc cancels; a number
// outside the range is not taken, and the window stays open with it.
class GoToLineWindow : public ModalWindow {
    Q_OBJECT

public:
    // Lines are counted from 0, as the text model counts them; the window shows them
    // from 1.
    GoToLineWindow(QWidget* parent, std::int64_t lineCount, std::int64_t currentLine);
    ~GoToLineWindow() override;

    // Makes a new window and shows it modally until it closes: the line chosen, or none
    // when the window was cancelled or closed.
    static std::optional<std::int64_t> ask(QWidget* parent, std::int64_t lineCount,
                                           std::int64_t currentLine);

public slots:
    // Only with a number in the range.
    void accept() override;

private:
    // The line the field holds now, counted from 0; none while its number is out of range.
    std::optional<std::int64_t> chosenLine() const;

    QSpinBox* number_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

} // namespace velorn
