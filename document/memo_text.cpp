#include "document/memo_text.h"

#include "document/text_save.h"

#include <algorithm>
#include <new>

namespace velorn {

MemoText::MemoText(CharacterByte characterByte)
    : characterByte_(characterByte)
    , model_(std::make_shared<TextModel>()) {
    listening_ = model_->addChangeListener([this](const TextChange&) {
        if (changed_)
            changed_();
    });
}

MemoText::~MemoText() {
    // A load that still holds the model tells no one any more.
    model_->removeChangeListener(listening_);
}

void MemoText::replaceText(const std::string& bytes) {
    model_->load(bytes);
}

void MemoText::setVisible(bool visible) {
    if (services_.display)
        services_.display->setTextVisible(visible);
}

// One load from a file: the display told that a load runs, and the progress when asked
// for. Its end tells them it is over, unless the text went away meanwhile; the model and
// the turn live on until the load lets go of them.
class MemoText::Load {
public:
    Load(MemoText& text, std::int64_t total, bool showProgress)
        : text_(text)
        , alive_(text.alive_)
        , model_(text.model_)
        , turn_(text.services_.turn)
        , progress_(showProgress ? text.services_.progress : nullptr)
        , display_(text.services_.display) {
        text.loading_ = true;
        if (progress_)
            progress_->begin(total);
        if (display_)
            display_->setLoading(true);
    }
    ~Load() {
        if (alive_.expired())
            return;
        text_.loading_ = false;
        if (progress_)
            progress_->end();
        if (display_)
            display_->setLoading(false);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    TextModel& model() { return *model_; }

    // While a question about the file waits for the user, the progress of the load does
    // not come up over it; it starts counting again once answered.
    Utf8Question holdingProgress(const Utf8Question& ask) {
        if (!ask)
            return {};
        return [this, ask](const Utf8Findings& findings) {
            if (progress_)
                progress_->pause();
            const Utf8Answer answer = ask(findings);
            if (progress_ && !alive_.expired())
                progress_->resume();
            return answer;
        };
    }

    // `done` bytes of the file have been taken: the progress moves and the loop turns.
    void advance(std::int64_t done) {
        if (progress_)
            progress_->advance(done);
        turn();
    }

    // The turn object decides whether the loop really turns now.
    void turn() {
        if (!turn_)
            return;
        turn_->turn();
        if (alive_.expired())
            throw LoadAbandoned{};
        if (progress_ && progress_->cancelled())
            throw LoadCancelled{};
    }

private:
    MemoText& text_;
    const std::weak_ptr<const bool> alive_;
    const std::shared_ptr<TextModel> model_;
    const std::shared_ptr<EventLoopTurn> turn_;
    LoadProgress* const progress_;
    TextDisplay* const display_;
};

std::int64_t MemoText::memoryNeed(std::int64_t fileBytes) const {
    // A line end of one byte becomes two, up to what the memo holds; the text of before
    // stays until the load is over.
    return std::min(2 * fileBytes, Capacity) + textSize();
}

std::int64_t MemoText::checkCapacity(std::int64_t fileBytes) const {
    // The text is never shorter than the file. A text that the line ends make pass the
    // capacity is refused by the load itself.
    if (fileBytes >= Capacity)
        throw textExceedsCapacity();
    const std::int64_t toCapacity = Capacity - 1 - fileBytes;
    const std::optional<std::int64_t> free = freeMemory_ ? freeMemory_() : std::nullopt;
    if (!free)
        return toCapacity;
    const std::int64_t need = memoryNeed(fileBytes);
    if (need > *free)
        throw textExceedsCapacity();
    // Each byte more of the file may bring two of text, until the text would pass the
    // capacity, which then bounds it.
    if (Capacity + textSize() <= *free)
        return toCapacity;
    return std::clamp<std::int64_t>((*free - need) / 2, 0, toCapacity);
}

void MemoText::saveToFile(const std::string& name) {
    saveTextModel(*model_, name);
}

void MemoText::saveToNewFile(const std::string& name) {
    saveTextModelToNewFile(*model_, name);
}

void MemoText::loadFromFile(const std::string& name) {
    load(name, false);
}

void MemoText::openFromFile(const std::string& name, const Utf8Question& askUtf8) {
    load(name, true, askUtf8);
}

void MemoText::load(const std::string& name, bool showProgress, const Utf8Question& askUtf8) {
    try {
        TextLoad file(name);
        if (askUtf8)
            file.checkUtf8(characterByte_);
        Load load(*this, file.fileSize(), showProgress);
        // Nothing is touched before the memory the text may need is known to be there; a
        // file that grows meanwhile brings only what fits in the room left over.
        const std::int64_t growth = checkCapacity(file.fileSize());
        if (askUtf8) {
            file.scan([&load] { load.turn(); });
            file.answerUtf8(load.holdingProgress(askUtf8));
        }
        file.allowGrowth(growth);
        // The event loop turns between the reads.
        file.setAfterRead([&load, &file] { load.advance(file.bytesRead()); });
        // A load that fails or is called off leaves the model as it was; one of equal
        // bytes changes nothing.
        load.model().load(file, file.fileSize());
    } catch (const std::bad_alloc&) {
        throw textExceedsCapacity();
    }
}

} // namespace velorn
