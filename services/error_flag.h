#pragma once

namespace velorn {

// The error flag of a command: a failed step sets it, the command reads it at its end and
// clears it. Its owner lends it by reference to whatever runs the steps (the session's
// to the document and the editor job, the file cipher window's to its job), so it cannot
// be copied.
class ErrorFlag {
public:
    ErrorFlag() = default;
    ErrorFlag(const ErrorFlag&) = delete;
    ErrorFlag& operator=(const ErrorFlag&) = delete;

    void set() { set_ = true; }
    void clear() { set_ = false; }
    bool isSet() const { return set_; }

private:
    bool set_ = false;
};

} // namespace velorn
