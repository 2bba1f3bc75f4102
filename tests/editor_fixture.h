#pragma once

// The editor as the main window wires it, over scripted services: the session, and a memo
// that shows its text, for the tests that drive the commands without the window.

#include "session/editor_session.h"
#include "tests/test_support.h"
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The progress of a load as a script sees it: what it was told, in order, and a call-off
// at a chosen advance (0: never).
class ScriptedLoadProgress : public velorn::LoadProgress {
public:
    void begin(std::int64_t total) override { log.push_back("begin " + std::to_string(total)); }
    void advance(std::int64_t) override { ++advances; }
    void pause() override { log.emplace_back("pause"); }
    void resume() override { log.emplace_back("resume"); }
    bool cancelled() const override { return cancelAt > 0 && advances >= cancelAt; }
    void end() override { log.emplace_back("end"); }

    std::vector<std::string> log;
    long advances = 0;
    long cancelAt = 0;
};

// Services of a test's own, in place of the fixture's scripted ones.
struct OwnServices {
    velorn::LoadProgress* loadProgress = nullptr;
    velorn::Messages* messages = nullptr;
};

struct EditorFixture {
    explicit EditorFixture(OwnServices own = {})
        : session(velorn::EditorServices{
              openDialog, saveDialog, own.messages ? *own.messages : messages, gauge, jobTurns,
              loadTurns, own.loadProgress ? *own.loadProgress : loadProgress, display,
              &velorn::windows1250Byte}) {
        memo.showText(session.text());
    }

    // Types into the memo as the user does.
    void type(const char* text) { QTest::keyClicks(&memo, text); }
    // The messages shown, in order, as Qt Test prints them.
    QStringList log() const { return toQt(messages.log); }

    ScriptedFileDialog openDialog;
    ScriptedFileDialog saveDialog;
    ScriptedMessages messages;
    RecordingGauge gauge;
    CountingTurn jobTurns;
    std::shared_ptr<CountingTurn> loadTurns = std::make_shared<CountingTurn>();
    ScriptedLoadProgress loadProgress;
    velorn::MemoEdit memo;
    velorn::MemoDisplay display{memo};
    velorn::EditorSession session;
};

} // namespace testing_support
