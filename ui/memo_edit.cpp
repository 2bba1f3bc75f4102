#include "ui/memo_edit.h"

#include "platform/application_title.h"
#include "platform/title_bar.h"
#include "services/services.h"
#include "ui/windows1250.h"

#include <QPointer>
#include <QProgressDialog>

#include <algorithm>
#include <cstring>
#include <new>

namespace velorn {

namespace {

// The progress of a long load.
constexpr int LoadProgressSteps = 1000;
const char16_t* const LoadProgressLabel = u"Načítání souboru…";
const char16_t* const CancelLabel = u"Zrušit";

} // namespace

MemoEdit::MemoEdit(QWidget* parent)
    : TextView(nullptr, parent)
    , ownModel_(std::make_shared<TextModel>()) {
    setModel(ownModel_.get());
    connect(this, &TextView::textChanged, this, [this] {
        bytes_.reset();
        emit textReallyChanged();
    });
}

MemoEdit::~MemoEdit() {
    // The view lets go of the model before a load that may still hold it.
    setModel(nullptr);
}

const std::string& MemoEdit::text() const {
    if (!bytes_)
        bytes_ = ownModel_->text();
    return *bytes_;
}

void MemoEdit::replaceText(const std::string& bytes) {
    ownModel_->load(bytes);
}

// One load from a file: the memo read-only and marked as loading, and the progress dialog
// when asked for. Its end puts the memo back, unless the memo went away meanwhile; the
// model lives on until the load lets go of it.
class MemoEdit::Load {
public:
    Load(MemoEdit& memo, std::int64_t total, bool showProgress)
        : memo_(&memo)
        , model_(memo.ownModel_)
        , turn_(memo.eventLoopTurn_)
        , timing_(memo.loadTiming_)
        , total_(total)
        , wasReadOnly_(memo.isReadOnly()) {
        memo.loading_ = true;
        memo.setReadOnly(true);
        if (showProgress) {
            progress_ = new QProgressDialog(memo.window());
            // As every other box of the program; else the window manager shows the
            // binary's name.
            progress_->setWindowTitle(applicationTitle());
            keepFromMaximising(*progress_);
            progress_->setLabelText(QString::fromUtf16(LoadProgressLabel));
            // For a binary file opened by mistake.
            progress_->setCancelButtonText(QString::fromUtf16(CancelLabel));
            progress_->setAutoReset(false);
            progress_->setAutoClose(false);
            progress_->setMinimumDuration(static_cast<int>(timing_.progressDelay.count()));
            progress_->setRange(0, LoadProgressSteps);
            progress_->setValue(0);
        }
        emit memo.loadRunning(true);
    }
    ~Load() {
        delete progress_.data();
        if (!memo_)
            return;
        memo_->loading_ = false;
        memo_->setReadOnly(wasReadOnly_);
        emit memo_->loadRunning(false);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    TextModel& model() { return *model_; }

    // While a question about the file waits for the user, the progress of the load does
    // not come up over it at 0 %; it starts counting again once answered.
    Utf8Question holdingProgress(const Utf8Question& ask) {
        if (!ask)
            return {};
        return [this, ask](const Utf8Findings& findings) {
            const bool hold = progress_ && !progress_->isVisible();
            if (hold)
                progress_->reset();
            const Utf8Answer answer = ask(findings);
            if (hold && progress_)
                progress_->setValue(0);
            return answer;
        };
    }

    // `done` bytes of the file have been taken: the dialog moves and the loop turns.
    void advance(std::int64_t done) {
        if (progress_ && total_ > 0)
            progress_->setValue(
                static_cast<int>(std::min(done, total_) * LoadProgressSteps / total_));
        turn();
    }

    // The turn object decides whether the loop really turns now.
    void turn() {
        if (!turn_)
            return;
        turn_->turn();
        if (!memo_)
            throw Abandoned{};
        if (progress_ && progress_->wasCanceled())
            throw LoadCancelled{};
    }

private:
    QPointer<MemoEdit> memo_;
    const std::shared_ptr<TextModel> model_;
    const std::shared_ptr<EventLoopTurn> turn_;
    const LoadTiming timing_;
    QPointer<QProgressDialog> progress_;
    std::int64_t total_;
    bool wasReadOnly_;
};

void MemoEdit::loadFromFile(const std::string& name) {
    load(name, false);
}

void MemoEdit::openFromFile(const std::string& name, const Utf8Question& askUtf8) {
    load(name, true, askUtf8);
}

void MemoEdit::load(const std::string& name, bool showProgress, const Utf8Question& askUtf8) {
    // The file's pieces, handed to the model as it reads; the event loop turns between
    // them.
    class Pieces : public ByteSource {
    public:
        Pieces(TextLoad& file, Load& load)
            : file_(file)
            , load_(load) {}
        std::size_t read(char* into, std::size_t capacity) override {
            if (taken_ == piece_.size()) {
                if (!file_.next(piece_))
                    return 0;
                taken_ = 0;
                load_.advance(file_.bytesRead());
            }
            const std::size_t size = std::min(capacity, piece_.size() - taken_);
            std::memcpy(into, piece_.data() + taken_, size);
            taken_ += size;
            return size;
        }

    private:
        TextLoad& file_;
        Load& load_;
        std::string piece_;
        std::size_t taken_ = 0;
    };

    try {
        TextLoad file(name);
        if (askUtf8)
            file.checkUtf8(&windows1250Byte);
        Load load(*this, file.fileSize(), showProgress);
        // Nothing is touched before the memory the text may need is known to be there; a
        // file that grows meanwhile brings only what fits in the room left over.
        const std::int64_t growth = checkCapacity(file.fileSize());
        if (askUtf8) {
            file.scan([&load] { load.turn(); });
            file.answerUtf8(load.holdingProgress(askUtf8));
        }
        file.allowGrowth(growth);
        Pieces pieces(file, load);
        // A load that fails or is called off leaves the model as it was; one of equal
        // bytes changes nothing.
        load.model().load(pieces, file.fileSize());
    } catch (const std::bad_alloc&) {
        throw textExceedsCapacity();
    }
}

} // namespace velorn
