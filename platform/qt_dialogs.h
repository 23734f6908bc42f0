#pragma once

#include "dialogs.h"
#include "screen.h"

namespace platform {

// Real message boxes, file dialogs and the desktop's opener.
class QtDialogs final : public Dialogs {
public:
    // openerWaitMs: how long open() waits for the opener's exit status.
    explicit QtDialogs(int openerWaitMs = 3000) : openerWaitMs_(openerWaitMs) {}

    int ask(const Message& message) override;
    QString saveFileName(const SaveFileRequest& request) override;
    QString openFileName(const OpenFileRequest& request) override;
    // Runs xdg-open on the target and waits for its exit status, at most
    // openerWaitMs: a status other than 0, or no opener at all, is a failure.
    // An opener still running after the wait has started the application
    // and counts as success; it is left running.
    bool open(const QUrl& target) override;

private:
    int openerWaitMs_;
};

// The mouse pointer and screenshots on the real screen.
class QtScreen final : public Screen {
public:
    void setBusyPointer(bool busy) override;
    bool saveScreenshot(const QString& bmpPath) override;
};

} // namespace platform
