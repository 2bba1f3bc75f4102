#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QFileDialog;

// Answers the modal windows a test expects (message boxes, dialogs, other windows), in
// order, from a timer that watches QApplication::activeModalWidget(). Every window it
// sees is recorded; one that nobody expected is counted and closed, and so is one whose
// answer failed a check, so a test fails instead of hanging.
class ModalAnswerer : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget*)>;

    // What a modal window looked like when it came up.
    struct Seen {
        QString className;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QString defaultButton;
        QString escapeButton;
        Qt::TextFormat textFormat = Qt::AutoText;
        bool messageBox = false;
    };

    ModalAnswerer();
    ~ModalAnswerer() override;

    void expect(Answer answer) { answers_.push_back(std::move(answer)); }
    // Every expected window came and was answered, and no other came.
    bool allAnswered() const { return answers_.empty() && unexpected == 0; }
    // Expected windows that have not come yet.
    std::size_t pending() const { return answers_.size(); }

    std::vector<Seen> seen;
    int unexpected = 0;
    // Modal windows that are the test's own subject, run by the test itself: neither
    // recorded, answered nor counted.
    std::function<bool(const QWidget*)> leaveAlone;

    // Answers.
    static Answer press(const QString& buttonText);
    static Answer key(Qt::Key key);
    static Answer closeWindow();
    // How a user confirms the name typed into a file dialog.
    enum class Confirm { ReturnKey, AcceptButton };
    Q_ENUM(Confirm)
    // Answers Qt's own file dialog as a user does: `path` typed into its file name field,
    // then Return or a click on its accept button ("Open", "Save"). `look` checks the
    // dialog first. A dialog still open afterwards fails the test (and is closed) instead
    // of waiting.
    static Answer typeFileName(const QString& path,
                               std::function<void(QFileDialog&)> look = nullptr,
                               Confirm confirm = Confirm::ReturnKey);
    // Fails the running test when `window`, just left by `how`, is still open: a dialog a
    // test accepts is seen to close, never waited on. The poll then closes it.
    static void verifyClosed(const QWidget* window, const QString& how);

private:
    void poll();

    QTimer timer_;
    QPointer<QWidget> current_;
    std::deque<Answer> answers_;
};

// The texts of the windows seen, "Class|title|text", for comparing at once.
QStringList summaries(const std::vector<ModalAnswerer::Seen>& seen);
// The message boxes among them, "title|text".
QStringList messageSummaries(const std::vector<ModalAnswerer::Seen>& seen);
