/*
 * Answers modal windows from inside the event loop that runs them: a timer polls for the active
 * modal widget, and each new one is recorded and then handed to the answer at the front of the
 * queue. The static functions do nothing to a window themselves; they build closures, which the
 * poll runs later, so a failed check shows up in the poll and not where the answer was declared.
 * After an answer that failed the test, the poll closes a window still showing, so that the code
 * blocked on it can go on.
 */
#include "tests/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

ModalAnswerer::ModalAnswerer() {
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    // The timer also fires in the nested loop of a dialog's exec(), while the test itself is
    // blocked in the call that opened it.
    timer_.start(5);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll() {
    QWidget* window = QApplication::activeModalWidget();
    // One window gets one answer, however many polls pass while it stays up. The guarded pointer
    // turns null when the window is destroyed.
    if (!window || window == current_ || !window->isVisible())
        return;
    if (leaveAlone && leaveAlone(window))
        return;
    // Set before the answer runs, as an answer that turns the event loop lets this poll be entered
    // again.
    current_ = window;

    Seen record;
    record.className = QString::fromLatin1(window->metaObject()->className());
    record.title = window->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        record.messageBox = true;
        record.text = box->text();
        record.icon = box->icon();
        record.textFormat = box->textFormat();
        const auto buttons = box->buttons();
        for (QAbstractButton* button : buttons)
            record.buttons << button->text();
        if (box->defaultButton())
            record.defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            record.escapeButton = box->escapeButton()->text();
    }
    // Recorded ahead of the answer, so that the record shows the window as it came up, an
    // unexpected one included.
    seen.push_back(record);

    if (answers_.empty()) {
        ++unexpected;
        window->close();
        return;
    }
    // Taken off the queue before it is called: a second modal window that this answer opens then
    // gets the next answer, and pending() no longer counts this one.
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    // The answer may delete the window, so it is looked at afterwards through a guarded pointer
    // alone.
    const QPointer<QWidget> guard(window);
    answer(window);
    // An answer that failed a check may leave the window open.
    if (QTest::currentTestFailed() && guard && guard->isVisible())
        guard->close();
}

ModalAnswerer::Answer ModalAnswerer::press(const QString& buttonText) {
    return [buttonText](QWidget* window) {
        const auto buttons = window->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            if (button->text() == buttonText && button->isVisible()) {
                button->click();
                // Every button of a box closes it.
                if (qobject_cast<QMessageBox*>(window))
                    verifyClosed(window, QStringLiteral("\"%1\"").arg(buttonText));
                return;
            }
        }
        QTest::qFail(qPrintable(QStringLiteral("no button \"%1\" in %2")
                                    .arg(buttonText, window->metaObject()->className())),
                     __FILE__, __LINE__);
        window->close();
    };
}

ModalAnswerer::Answer ModalAnswerer::key(Qt::Key key) {
    return [key](QWidget* window) {
        QTest::keyClick(window, key);
        // Enter and Esc close a box, as they close Qt's print dialog.
        if (qobject_cast<QMessageBox*>(window) || window->inherits("QPrintDialog"))
            verifyClosed(window, QKeySequence(key).toString());
    };
}

ModalAnswerer::Answer ModalAnswerer::closeWindow() {
    return [](QWidget* window) { window->close(); };
}

ModalAnswerer::Answer ModalAnswerer::typeFileName(const QString& path,
                                                  std::function<void(QFileDialog&)> look,
                                                  Confirm confirm) {
    return [path, look = std::move(look), confirm](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) {
            QTest::qFail(qPrintable(QStringLiteral("a file dialog was expected, %1 came")
                                        .arg(window->metaObject()->className())),
                         __FILE__, __LINE__);
            // The window is left open here; the poll closes it, as the test has just failed.
            return;
        }
        // The field and the buttons below are looked up as child widgets, which a native dialog
        // does not have. A failed QVERIFY returns from this closure only.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        if (look) {
            look(*dialog);
            if (QTest::currentTestFailed())
                return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY2(name, "the file dialog has no file name field");
        name->setText(path);
        if (confirm == Confirm::ReturnKey) {
            QTest::keyClick(name, Qt::Key_Return);
            verifyClosed(dialog, QStringLiteral("\"%1\" typed and Return").arg(path));
            return;
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY2(buttons, "the file dialog has no buttons");
        // The button's role follows the dialog's mode: Open for a dialog that opens, Save
        // otherwise.
        QPushButton* accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptOpen
                                                  ? QDialogButtonBox::Open
                                                  : QDialogButtonBox::Save);
        QVERIFY2(accept && accept->isEnabled(), "the file dialog's accept button is not there");
        QTest::mouseClick(accept, Qt::LeftButton);
        verifyClosed(dialog,
                     QStringLiteral("\"%1\" typed and \"%2\" clicked").arg(path, accept->text()));
    };
}

void ModalAnswerer::verifyClosed(const QWidget* window, const QString& how) {
    if (!window->isVisible())
        return;
    // A file dialog also reports its folder and selection, which help to tell why a typed name was
    // not taken.
    QString state;
    if (const auto* dialog = qobject_cast<const QFileDialog*>(window))
        state = QStringLiteral(" (in %1, choosing %2)")
                    .arg(dialog->directory().path(), dialog->selectedFiles().join(u", "));
    QTest::qFail(qPrintable(QStringLiteral("%1 stayed open after %2%3")
                                .arg(window->metaObject()->className(), how, state)),
                 __FILE__, __LINE__);
}

QStringList summaries(const std::vector<ModalAnswerer::Seen>& seen) {
    QStringList list;
    for (const auto& s : seen)
        list << s.className + u'|' + s.title + u'|' + s.text;
    return list;
}

QStringList messageSummaries(const std::vector<ModalAnswerer::Seen>& seen) {
    QStringList list;
    for (const auto& s : seen) {
        if (s.messageBox)
            list << s.title + u'|' + s.text;
    }
    return list;
}
