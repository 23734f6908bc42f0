/*
 * Holds the one Dialogs implementation that every caller reaches through dialogs(), with a console
 * fallback that prints each message to standard error and answers at once.
 */
#include "dialogs.h"

#include <cstdio>

namespace platform {
namespace {

class ConsoleDialogs final : public Dialogs {
public:
    // The answer is the refusing button: Cancel wherever it is offered, Abort for
    // Abort/Retry/Ignore, No for Yes/No. The final return covers only a Buttons value outside the
    // enumerators.
    int ask(const Message& message) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(message.title), qPrintable(message.text));
        switch (message.buttons) {
        case Buttons::OK:
            return OK;
        case Buttons::OKCancel:
        case Buttons::RetryCancel:
        case Buttons::YesNoCancel:
            return Cancel;
        case Buttons::AbortRetryIgnore:
            return Abort;
        case Buttons::YesNo:
            return No;
        }
        return NoAnswer;
    }
    // Empty names read as cancelled, and open reports that no application was found.
    QString saveFileName(const SaveFileRequest&) override { return {}; }
    QString openFileName(const OpenFileRequest&) override { return {}; }
    bool open(const QUrl&) override { return false; }
};

ConsoleDialogs consoleDialogs;
Dialogs* installed = &consoleDialogs;

} // namespace

Dialogs& dialogs() {
    return *installed;
}

Dialogs* installDialogs(Dialogs* implementation) {
    Dialogs* previous = installed;
    installed = implementation ? implementation : &consoleDialogs;
    // The console object is reported as nullptr, so passing the result back to installDialogs, as
    // DialogsGuard does, restores the console the same way.
    return previous == &consoleDialogs ? nullptr : previous;
}

} // namespace platform
