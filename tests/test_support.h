#pragma once

#include "services.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <deque>
#include <string>
#include <vector>

// Test doubles for the services of the jobs and commands, and small file helpers.
namespace testing_support {

// Records every message in order as "error: text", "ask: text" or "note: text", and
// answers questions from a script; an unscripted question fails the test.
class ScriptedMessages : public velorn::Messages {
public:
    void ShowError(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void ShowMessage(const std::string& text) override;

    void answer(bool yes) { answers_.push_back(yes); }
    std::vector<std::string> log;
    bool unexpectedQuestion = false;

private:
    std::deque<bool> answers_;
};

// Records every percentage it is given, clamped like the real gauge.
class RecordingGauge : public velorn::ProgressGauge {
public:
    void setProgress(std::int64_t percent) override;
    int position = 0;
    std::vector<std::int64_t> given;
};

// Counts the turns of the event loop, and runs an optional action at a chosen turn.
class CountingTurn : public velorn::EventLoopTurn {
public:
    void turn() override;
    long turns = 0;
    long actionAt = 0;
    std::function<void()> action;
};

std::string readBytes(const QString& path);
void writeBytes(const QString& path, const std::string& bytes);
std::string bytesOf(const QByteArray& data);
// Descriptors this process holds open, other than the standard three.
int openDescriptorCount();

} // namespace testing_support
