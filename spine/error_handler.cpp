/*
 * Routes each handled error through a replaceable recorder. HandleError packs the error, the
 * current time and the stack trace into an ErrorEvent and returns whatever answer the recorder
 * gives. The default recorder only asks the user through AskUser. The recorder, the program-end
 * hook and the clock are file-wide state swapped by the Set functions, each of which returns the
 * previous value so it can be put back.
 */
#include "spine/error_handler.h"

#include "platform/program_info.h"
#include "platform/screen.h"
#include "spine/call_stack.h"

#include <QStringList>
#include <cstdlib>

namespace modErrorHandler {
namespace {

int askOnly(const ErrorEvent& event) {
    return AskUser(ErrorSummary(event), event.buttons);
}

// SetRecorder falls back to askOnly when given an empty function, so the recorder is never empty.
Recorder recorder = askOnly;
// Empty until SetProgramEnd installs something, and EndProgram then goes straight to _Exit.
ProgramEnd programEnd;
Clock clock = [] { return QDateTime::currentDateTime(); };

} // namespace

QString ErrorSummary(const ErrorEvent& event) {
    const QStringList lines = {
        QStringLiteral("== Software Details =="),
        QStringLiteral("Software Name: ") + program_info::productName(),
        QStringLiteral("App Executable: ") + program_info::executableName(),
        QStringLiteral("App Path: ") + program_info::programFolder(),
        QString(),
        QStringLiteral("== Error Details =="),
        QStringLiteral("Module/Function: ") + program_info::productName() + QLatin1Char('.') +
            event.traceName,
        QStringLiteral("Line Number: ") + QString::number(event.lineNumber),
        QStringLiteral("Error Number: ") + QString::number(event.error.number()),
        QStringLiteral("Error Description: ") + event.error.description(),
    };
    // The lines are joined with CR LF. Module/Function shows the product name and the trace name
    // joined by a dot.
    return lines.join(QStringLiteral("\r\n"));
}

QString ResponseName(int answer) {
    switch (answer) {
    case platform::OK:
        return QStringLiteral("vbOK");
    case platform::Abort:
        return QStringLiteral("vbAbort");
    case platform::Retry:
        return QStringLiteral("vbRetry");
    case platform::Ignore:
        return QStringLiteral("vbIgnore");
    default:
        return {};
    }
}

int AskUser(const QString& summary, platform::Buttons buttons) {
    platform::Message message;
    message.title = QStringLiteral("Unexpected Error Encountered");
    message.text = summary + QStringLiteral("\r\n\r\n") +
                   QStringLiteral("Please report any persistent errors to the developer.");
    message.icon = platform::Icon::Critical;
    message.buttons = buttons;
    message.defaultButton = platform::Retry;
    const int answer = platform::dialogs().ask(message);
    // The pointer goes back to the arrow once the dialog closes, whatever was answered, so a busy
    // pointer set before the error does not stay.
    SetBusyPointer(false);
    return answer;
}

int HandleError(const RunError& error, int lineNumber, const QString& traceName,
                const QString& details, platform::Buttons buttons) {
    const ErrorEvent event{error,   lineNumber, traceName,        details,
                           buttons, Now(),      modStack::Trace()};
    try {
        // If the recorder throws, HandleError returns 0 and clears Suspended, so Push and Pop work
        // again even if a recorder set it while writing its log.
        return recorder(event);
    } catch (...) {
        // The handling itself failed before an answer was obtained.
        modStack::Suspended = false;
        return 0;
    }
}

void ShowErrorMessage(const QString& description) {
    platform::Message message;
    message.title = QStringLiteral("Error Encountered");
    message.text = description;
    message.icon = platform::Icon::Critical;
    message.buttons = platform::Buttons::OK;
    platform::dialogs().ask(message);
}

void SetBusyPointer(bool busy) {
    platform::screen().setBusyPointer(busy);
}

Recorder SetRecorder(Recorder replacement) {
    Recorder previous = std::move(recorder);
    recorder = replacement ? std::move(replacement) : Recorder(askOnly);
    return previous;
}

void EndProgram() {
    if (programEnd)
        programEnd();
    // _Exit ends the process without destructors or exit handlers, also when the hook returns.
    std::_Exit(EXIT_FAILURE);
}

ProgramEnd SetProgramEnd(ProgramEnd end) {
    ProgramEnd previous = std::move(programEnd);
    programEnd = std::move(end);
    return previous;
}

Clock SetClock(Clock replacement) {
    Clock previous = std::move(clock);
    // An empty replacement restores the system clock, so Now always has a clock to call.
    clock =
        replacement ? std::move(replacement) : Clock([] { return QDateTime::currentDateTime(); });
    return previous;
}

QDateTime Now() {
    return clock();
}

} // namespace modErrorHandler
