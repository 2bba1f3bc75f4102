#pragma once

#include <QApplication>
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace velorn {

// The requests to end the program that come from outside as signals: SIGTERM (a logout
// without session management, systemctl, a shutdown), SIGHUP (the terminal closed) and
// SIGINT (Ctrl+C). The handler only writes the signal's number into a pipe; the event
// loop reads it and tells of it through `received`, so nothing is done inside the
// handler. One object at a time; the signals are the system's again once it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up: the signals then end the
    // program as the system does.
    bool isListening() const { return listening_; }

signals:
    void received(int signal);

private:
    void readPending();

    int readEnd_ = -1;
    int writeEnd_ = -1;
    bool listening_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The program's application object: a Quit event sent to it from outside (a session
// manager's "die", which Qt's X11 session management delivers so) is told of through
// `quitRequested` before Qt closes the windows, which would ask their questions.
class EditorApplication : public QApplication {
    Q_OBJECT

public:
    EditorApplication(int& argc, char** argv)
        : QApplication(argc, argv) {}

signals:
    void quitRequested();

protected:
    bool event(QEvent* event) override;
};

} // namespace velorn
