#pragma once

// What the benchmarks of the shown main window share: the file dialog that answers with
// one name, the event loop run until idle, the probe of the window's stalls, and the
// process's memory figures.
#include "bench/bench_support.h"
#include "platform/dialogs.h"
#include "ui/main_window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Answers every file dialog with one name; the message boxes are Qt's own.
class NamedDialog : public velorn::Dialogs {
public:
    explicit NamedDialog(const std::string& name)
        : name_(QString::fromStdString(name)) {}
    void showError(QWidget* parent, const QString& text) override { qt().showError(parent, text); }
    bool askYesNo(QWidget* parent, const QString& text) override {
        return qt().askYesNo(parent, text);
    }
    velorn::Answer askYesNoCancel(QWidget* parent, const QString& text) override {
        return qt().askYesNoCancel(parent, text);
    }
    void showMessage(QWidget* parent, const QString& text) override {
        qt().showMessage(parent, text);
    }
    void showErrorReport(QWidget* parent, const QString& text) override {
        qt().showErrorReport(parent, text);
    }
    std::optional<QString> chooseFile(QWidget*, FileKind, const QString&, const QString&) override {
        return name_;
    }
    // The benchmarks print nothing.
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }

private:
    QString name_;
};

// Runs the event loop until nothing is left to do.
inline void untilIdle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    do
        QCoreApplication::sendPostedEvents();
    while (dispatcher->processEvents(QEventLoop::AllEvents));
}

// Shows the main window and waits out its start sequence: the splash closes by its own
// timer, then the reset.
inline void showAndStart(velorn::MainWindow& form) {
    form.show();
    const QDeadlineTimer deadline(10'000);
    while (!form.document().CloseAllowed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    untilIdle();
}

// The lateness of a 10 ms timer: each tick's gap beyond its interval, with its time.
class StallProbe {
public:
    static constexpr qint64 IntervalMs = 10;
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>(IntervalMs));
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    qint64 now() const { return clock_.nsecsElapsed(); }
    // The longest lateness in ms, of the gap that holds `moment` alone, and of the rest.
    double holding(qint64 moment) const { return lateness(moment, true); }
    double without(qint64 moment) const { return lateness(moment, false); }
    double longest() const { return std::max(holding(-1), without(-1)); }

private:
    void tick() {
        const qint64 at = clock_.nsecsElapsed();
        gaps_.push_back({last_, at});
        last_ = at;
    }
    double lateness(qint64 moment, bool holds) const {
        qint64 worst = 0;
        for (const auto& [from, to] : gaps_) {
            if ((from <= moment && moment < to) == holds)
                worst = std::max(worst, to - from - IntervalMs * 1'000'000);
        }
        return static_cast<double>(worst) / 1e6;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<std::pair<qint64, qint64>> gaps_;
};

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace bench
