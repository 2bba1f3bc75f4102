#pragma once

#include "document/memo_lines.h"
#include "document/text_model.h"
#include "document/utf8_text.h"
#include "services/services.h"

#include <memory>
#include <string>

namespace velorn {

// Thrown out of a load whose text was deleted under it, during a turn of the event loop
// (the window closed and went away). Nothing of the text is touched any more.
struct LoadAbandoned {};

// The memo's text: a text model with the load and save rules of the editor. Views show
// the model; the text tells its owner of every change. Plain C++: the progress of a load,
// the turns of the event loop and the view's state come from services.
class MemoText : public MemoLines {
public:
    // `characterByte` gives the byte of a character in the memo's character set, for a
    // UTF-8 file converted on Open.
    explicit MemoText(CharacterByte characterByte);
    ~MemoText() override;
    MemoText(const MemoText&) = delete;
    MemoText& operator=(const MemoText&) = delete;

    TextModel& model() { return *model_; }
    const TextModel& model() const { return *model_; }
    // For a view that shows the model: it stays alive for the view should the text go
    // first.
    std::shared_ptr<TextModel> sharedModel() const { return model_; }

    // Every real change of the text, after it: edits, and loads and replacements that
    // differ.
    void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

    // The services of a load: the turn between its reads (held to the load's end, so that
    // it outlives a window deleted during the turn), the progress of an Open, and the view
    // that is told of the load. Each may be left out.
    struct LoadServices {
        std::shared_ptr<EventLoopTurn> turn;
        LoadProgress* progress = nullptr;
        TextDisplay* display = nullptr;
    };
    void setLoadServices(LoadServices services) { services_ = std::move(services); }
    void setLoadTurn(std::shared_ptr<EventLoopTurn> turn) { services_.turn = std::move(turn); }

    std::int64_t textSize() const override { return model_->size(); }
    void replaceText(const std::string& bytes) override;
    void writeText(ByteSink& sink) const override { model_->save(sink); }
    void setVisible(bool visible) override;

    // Loads the file into the model in one pass, with the rules and errors that MemoLines
    // gives for loadFromFile, once the memory it may need was found free. Between the reads
    // the event loop takes a turn; the display is told that a load runs meanwhile. Should
    // the text be deleted during a turn, LoadAbandoned is thrown. This load shows no
    // progress of its own: it is the editor job's reload, whose gauge shows.
    void loadFromFile(const std::string& name) override;
    // The same, with the load's progress, which may call it off: the text, its history and
    // the views' places are then as they were, and LoadCancelled is thrown. A UTF-8 file
    // is put to `askUtf8` after a scan (TextLoad::answerUtf8).
    void openFromFile(const std::string& name, const Utf8Question& askUtf8) override;
    bool isLoading() const { return loading_; }

private:
    class Load;
    void load(const std::string& name, bool showProgress, const Utf8Question& askUtf8 = {});

    CharacterByte characterByte_;
    // Shared with a running load, which keeps it alive should the text go first.
    std::shared_ptr<TextModel> model_;
    TextModel::ListenerId listening_ = 0;
    // Expires with the text: a load that outlives it touches nothing of it.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::function<void()> changed_;
    bool loading_ = false;
    LoadServices services_;
};

} // namespace velorn
