#pragma once

#include "document/memo_lines.h"
#include "document/text_model.h"
#include "ui/text_view.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace velorn {

// The memo: the view of a text model that it holds, with the load and save rules of the
// editor. Text from anywhere that the Windows-1250 table cannot hold turns into '?' as it
// enters; copies carry the raw bytes as well, so every byte survives a copy and a paste.
// It keeps no wrapping, scrolls both ways, and Tab moves the focus.
class MemoEdit : public TextView, public MemoLines {
    Q_OBJECT

public:
    explicit MemoEdit(QWidget* parent = nullptr);
    ~MemoEdit() override;
    MemoEdit(const MemoEdit&) = delete;
    MemoEdit& operator=(const MemoEdit&) = delete;

    // The whole text as one string, built when asked for and kept until the text changes.
    const std::string& text() const override;
    std::int64_t textSize() const override { return textModel().size(); }
    void replaceText(const std::string& bytes) override;
    void writeText(ByteSink& sink) const override { textModel().save(sink); }
    void setVisible(bool visible) override { TextView::setVisible(visible); }
    const TextModel& textModel() const { return *ownModel_; }

    // Loads the file into the model in one pass, with the rules and errors that MemoLines
    // gives for loadFromFile, once the memory it may need was found free. Between the reads
    // the event loop takes a turn (when one is set); the memo is read-only meanwhile.
    // Should the memo be deleted during a turn, Abandoned is thrown without touching
    // anything more. This load shows no progress of its own: the editor job's reload,
    // whose gauge shows.
    void loadFromFile(const std::string& name) override;
    // The same, with a progress dialog once the load has taken a while; its "Zrušit"
    // stops the load with the text, its history, the caret and the scroll as they were,
    // and throws LoadCancelled. A UTF-8 file is put to `askUtf8` after a scan
    // (TextLoad::answerUtf8).
    void openFromFile(const std::string& name, const Utf8Question& askUtf8) override;
    bool isLoading() const { return loading_; }

    // How long a load runs before its progress shows.
    struct LoadTiming {
        std::chrono::milliseconds progressDelay{500};
    };
    void setLoadTiming(LoadTiming timing) { loadTiming_ = timing; }
    // How often at most a load turns the event loop: often enough for the window to stay
    // alive, seldom enough that repainting costs little. The turn object keeps the gap.
    static constexpr std::chrono::milliseconds LoadTurnGap{40};
    // The turn handed out between the reads of a load. A load holds it to its end, so
    // that it outlives a window deleted during the turn.
    void setEventLoopTurn(std::shared_ptr<EventLoopTurn> turn) { eventLoopTurn_ = std::move(turn); }

    // Thrown out of a load whose memo was deleted under it.
    struct Abandoned {};

signals:
    // Every real change of the text: the user's edits and replacements that differ.
    void textReallyChanged();
    // A load from a file begins (true) or ends (false).
    void loadRunning(bool running);

private:
    class Load;
    void load(const std::string& name, bool showProgress, const Utf8Question& askUtf8 = {});

    // Shared with a running load, which keeps it alive should the memo go first.
    std::shared_ptr<TextModel> ownModel_;
    mutable std::optional<std::string> bytes_;
    bool loading_ = false;
    LoadTiming loadTiming_;
    std::shared_ptr<EventLoopTurn> eventLoopTurn_;
};

} // namespace velorn
