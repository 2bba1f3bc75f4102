#pragma once

#include "platform/dialogs.h"
#include "platform/event_loop_turn.h"
#include "services/error_flag.h"
#include "ui/job_in_progress.h"
#include "ui/modal_window.h"

#include <QString>

#include <chrono>
#include <functional>

class QLineEdit;
class QPushButton;

namespace velorn {

class Gauge;

// The file cipher window: the source and target names, chosen with the file dialogs or
// swapped, the encipher and decipher commands, and the job's gauge.
class FileCipherWindow : public ModalWindow {
    Q_OBJECT

public:
    // Every message box and file dialog of the window goes through `dialogs`, which must
    // outlive the window.
    FileCipherWindow(QWidget* parent, Dialogs& dialogs);
    ~FileCipherWindow() override;

    // Makes a new window and shows it modally until it closes.
    static void showNew(QWidget* parent, Dialogs& dialogs);

    bool jobRunning() const { return jobs_.running(); }
    // The running job stops after its line, as by a call-off: its target is reported
    // incomplete and the source kept.
    void callOffJob() {
        if (jobTurn_)
            jobTurn_->callOffJob();
    }

    // Set when a line failed to be written during the current job; cleared at the job's
    // end and when the window is shown.
    bool fileErrorFlag() const { return fileErrorFlag_.isSet(); }
    void setFileErrorFlag(bool set) { set ? fileErrorFlag_.set() : fileErrorFlag_.clear(); }

    // For tests only: the least time between two event-loop turns of the jobs started
    // from now on (zero: a turn at every line), so that they need no long job to look
    // inside one.
    void setEventLoopTurnGap(std::chrono::milliseconds gap) { eventLoopTurnGap_ = gap; }

    void setVisible(bool visible) override;

public slots:
    // A close request waits while a job runs and is carried out when it has returned.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private slots:
    void chooseSource();
    void chooseTarget();
    void swapNames();
    void encipher();
    void decipher();

private:
    // Runs a handler so that nothing it throws crosses Qt: reported through the seam.
    void guarded(const std::function<void()>& handler);
    void clearFileErrorFlag();
    void startJob(bool encrypt);
    void runCipherJob(bool encrypt);
    std::string sourceName() const;
    std::string targetName() const;

    QLineEdit* sourceEdit_ = nullptr;
    QLineEdit* targetEdit_ = nullptr;
    QPushButton* chooseSourceButton_ = nullptr;
    QPushButton* chooseTargetButton_ = nullptr;
    QPushButton* encipherButton_ = nullptr;
    QPushButton* decipherButton_ = nullptr;
    QPushButton* swapButton_ = nullptr;
    Gauge* gauge_ = nullptr;
    Dialogs& dialogs_;
    WindowFileDialog saveDialog_;
    WindowFileDialog openDialog_;
    WindowMessages messages_;
    // The last target name confirmed in the target's dialog, its replace question included.
    QString confirmedTarget_;
    bool activatePending_ = false;
    ErrorFlag fileErrorFlag_;
    std::chrono::milliseconds eventLoopTurnGap_{QtEventLoopTurn::MinimumGapMs};
    // The running job's turn of the event loop, while it runs.
    QtEventLoopTurn* jobTurn_ = nullptr;
    WindowJobs jobs_{*this, [this] { reject(); }};
};

} // namespace velorn
