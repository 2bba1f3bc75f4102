#pragma once

#include "services/services.h"

#include <QPointer>
#include <QProgressDialog>

#include <chrono>

namespace velorn {

// Sets up the progress dialog of a long command as the program shows each: `label`, a
// "Zrušit" button that calls the command off, `steps` steps counted from 0, shown only
// once the command has run for `delay`, and left open until the command closes it.
void setUpProgressDialog(QProgressDialog& dialog, const QString& label,
                         std::chrono::milliseconds delay, int steps);

// The progress of a long Open as a dialog over its window, "Načítání souboru…" with
// "Zrušit", shown once the load has taken a while.
class DialogLoadProgress : public LoadProgress {
public:
    // The dialog is a child of `window`, which must outlive this object.
    explicit DialogLoadProgress(QWidget& window)
        : window_(window) {}
    ~DialogLoadProgress() override;
    DialogLoadProgress(const DialogLoadProgress&) = delete;
    DialogLoadProgress& operator=(const DialogLoadProgress&) = delete;

    // How long a load runs before its progress shows.
    static constexpr std::chrono::milliseconds DefaultDelay{500};
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }

    void begin(std::int64_t total) override;
    void advance(std::int64_t done) override;
    void pause() override;
    void resume() override;
    bool cancelled() const override;
    void end() override;
    // Calls a running load off as its "Zrušit" does; nothing when none runs.
    void callOff();

private:
    QWidget& window_;
    std::chrono::milliseconds delay_ = DefaultDelay;
    QPointer<QProgressDialog> dialog_;
    std::int64_t total_ = 0;
    bool held_ = false;
};

} // namespace velorn
