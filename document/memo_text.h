#pragma once

#include "document/memory_budget.h"
#include "document/text_load.h"
#include "document/text_model.h"
#include "document/utf8_text.h"
#include "services/services.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velorn {

// Thrown out of a load whose text was deleted under it, during a turn of the event loop
// (the window closed and went away). Nothing of the text is touched any more.
struct LoadAbandoned {};

// The memo's text: a text model with the load and save rules of the editor, as bytes
// (lines joined by CR LF, no line end after the last one). Views show the model; the text
// tells its owner of every change. Plain C++: the progress of a load, the turns of the
// event loop and the view's state come from services.
class MemoText : public EditorText {
public:
    // The memo holds less than 2 GiB.
    static constexpr std::int64_t Capacity = TextModel::Capacity;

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
    // Replaces the whole text; the change event fires only when the text differs.
    void replaceText(const std::string& bytes);
    // Empties the text (the change event fires only when it was not empty).
    void clear() { replaceText({}); }
    // Writes the text in order, piece by piece; no copy of the whole text is made.
    void writeText(ByteSink& sink) const { model_->save(sink); }
    void setVisible(bool visible) override;

    // Loads the file into the model in one pass, once the memory it may need was found
    // free: reads all of the file, turns every lone CR and lone LF into CR LF and takes the
    // result; a NUL byte is kept like any other. Throws PlatformError "Cannot open file %s"
    // when the file cannot be opened, "Text exceeds memo capacity" when the memo cannot
    // hold it, and IoError when reading fails. Between the reads the event loop takes a
    // turn; the display is told that a load runs meanwhile. Should the text be deleted
    // during a turn, LoadAbandoned is thrown. This load shows no progress of its own: it is
    // the editor job's reload, whose gauge shows.
    void loadFromFile(const std::string& name) override;
    // The same for the Open command, with the load's progress, which may call it off: the
    // text, its history and the views' places are then as they were, and LoadCancelled is
    // thrown. Once the file is read and before the text changes, a file that is UTF-8 text
    // is put to `askUtf8` (when given), whose answer keeps the bytes, converts them
    // (Utf8Conversion) or calls the load off (TextLoad::answerUtf8).
    void openFromFile(const std::string& name, const Utf8Question& askUtf8);
    bool isLoading() const { return loading_; }

    // Writes the text exactly through the safe save (saveTextModel), with its errors.
    void saveToFile(const std::string& name);
    // Writes the text exactly into a plain created file, failing as saveToFile does; for
    // a file in a fresh folder of the program's own, where there is nothing to keep safe.
    void saveToNewFile(const std::string& name) override;

    // The memory a load of a file of `fileBytes` takes at its peak: its text, with every
    // byte a line end that may double but never past the capacity, and the text of before
    // kept for a failure.
    std::int64_t memoryNeed(std::int64_t fileBytes) const;
    // Where the free memory is learnt; freeMemoryForText() unless set.
    void setFreeMemory(FreeMemory freeMemory) { freeMemory_ = std::move(freeMemory); }
    // Throws "Text exceeds memo capacity" when a file of `fileBytes` needs more memory
    // than is free, before anything is touched. Returns how many bytes the file may have
    // grown by meanwhile and still fit.
    std::int64_t checkCapacity(std::int64_t fileBytes) const;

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
    FreeMemory freeMemory_ = [] { return freeMemoryForText(); };
};

} // namespace velorn
