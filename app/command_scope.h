#pragma once

#include "frm_main.h"

// One command at a time: a command runs only when the window is free, and the
// window is busy until it returns.
class CommandScope {
public:
    explicit CommandScope(frmMain& window)
        : window_(window), admitted_(window.beginCommand(previous_)) {}
    ~CommandScope() {
        if (admitted_)
            window_.endCommand(previous_);
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
    bool admitted() const { return admitted_; }

private:
    frmMain& window_;
    frmMain::Phase previous_ = frmMain::Phase::Idle;
    bool admitted_;
};
