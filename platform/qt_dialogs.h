#pragma once

#include "dialogs.h"
#include "screen.h"

namespace platform {

// Real message boxes, file dialogs and the desktop's opener.
class QtDialogs final : public Dialogs {
public:
    int ask(const Message& message) override;
    QString saveFileName(const SaveFileRequest& request) override;
    bool open(const QUrl& target) override;
};

// The mouse pointer and screenshots on the real screen.
class QtScreen final : public Screen {
public:
    void setBusyPointer(bool busy) override;
    bool saveScreenshot(const QString& bmpPath) override;
};

} // namespace platform
