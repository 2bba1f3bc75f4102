#pragma once

#include "document/memo_lines.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QProgressDialog;

namespace velorn {

// The memo: a QPlainTextEdit whose text is bytes through the Windows-1250 table. Copy
// and paste carry the raw text, so the no-break space and the other bytes survive; text
// from anywhere else that the table cannot hold turns into '?' as it enters.
// It keeps no wrapping, scrolls both ways, and Tab moves the focus.
class MemoEdit : public QPlainTextEdit, public MemoLines {
    Q_OBJECT

public:
    explicit MemoEdit(QWidget* parent = nullptr);

    const std::string& text() const override;
    std::int64_t textSize() const override;
    void replaceText(const std::string& bytes) override;
    void setVisible(bool visible) override { QPlainTextEdit::setVisible(visible); }
    std::int64_t memoryNeed(const TextShape& shape) const override;

    // Loads the file piece by piece into the document, with the rules and errors that
    // MemoLines gives for loadFromFile, once the memory its shape needs was found free. Between
    // pieces the event loop takes a turn (when one is set); the memo is read-only
    // meanwhile. Should the memo be deleted during a turn, Abandoned is thrown without
    // touching anything more. This load shows no progress of its own: the editor job's
    // reload, whose gauge shows.
    void loadFromFile(const std::string& name) override;
    // The same, with a progress dialog once the load has taken a while; its "Zrušit"
    // stops the load with the text as it was and throws LoadCancelled. A UTF-8 file is
    // put to `askUtf8` after its scan (TextLoad::answerUtf8).
    void openFromFile(const std::string& name, const Utf8Question& askUtf8) override;
    bool isLoading() const { return loading_; }

    // How long a load runs before its progress shows, and how often at most it turns the
    // event loop: often enough for the window to stay alive, seldom enough that
    // repainting costs little.
    struct LoadTiming {
        int progressDelayMs = 500;
        qint64 turnGapMs = 40;
    };
    void setLoadTiming(LoadTiming timing) { loadTiming_ = timing; }
    // The turn handed out between the pieces of a load. A load holds it to its end, so
    // that it outlives a window deleted during the turn.
    void setEventLoopTurn(std::shared_ptr<EventLoopTurn> turn) { eventLoopTurn_ = std::move(turn); }

    // Thrown out of a load whose memo was deleted under it.
    struct Abandoned {};

signals:
    // Every real change of the text: the user's edits and replacements that differ.
    void textReallyChanged();
    // A load from a file begins (true) or ends (false).
    void loadRunning(bool running);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    class Load;
    bool holds(const std::string& bytes) const;
    // Follows the text document's changes; call once more for each setDocument().
    void watchDocument();
    void keepToTheTable(int position, int removed, int added);
    void load(const std::string& name, bool showProgress, const Utf8Question& askUtf8 = {});
    void loadInPieces(const std::string& name, bool showProgress, const Utf8Question& askUtf8);

    // The text as bytes, kept from the last replacement or reading until the document
    // changes: reading a large document back out of the editor takes long.
    mutable std::optional<std::string> bytes_;
    bool replacing_ = false;
    // Set while the memo's own copied bytes go back in.
    bool ownBytes_ = false;
    // Where the document's undo stood at its last change, and whether a step of undo
    // has been added since: a change that moved through the steps without adding one
    // is an undo or a redo.
    int undoSteps_ = 0;
    bool stepAdded_ = false;
    bool loading_ = false;
    LoadTiming loadTiming_;
    std::shared_ptr<EventLoopTurn> eventLoopTurn_;
};

} // namespace velorn
