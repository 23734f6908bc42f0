#pragma once

#include "platform/dialogs.h"
#include "platform/run_error.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The one handler every run-time error ends in: it shows the abort/retry/ignore
// question and returns the user's answer, which the failing procedure obeys.
namespace modErrorHandler {

using platform::Abort;
using platform::Ignore;
using platform::Retry;

// Everything known about one handled error.
struct ErrorEvent {
    RunError error;
    int lineNumber = 0;
    QString traceName;
    QString details;
    platform::Buttons buttons = platform::Buttons::AbortRetryIgnore;
    QDateTime time;     // when the handling started; one value for the whole handling
    QString stackTrace; // modStack::Trace() at that moment
};

// Hands an error to the handler and returns the answer code (3 abort, 4 retry,
// 5 ignore; 0 when the handling failed before the question was answered).
int HandleError(const RunError& error, int lineNumber, const QString& traceName,
                const QString& details = {},
                platform::Buttons buttons = platform::Buttons::AbortRetryIgnore);

// "Error Encountered": the last word before the program ends at once.
void ShowErrorMessage(const QString& description);

// The hourglass (true) or the default arrow (false).
void SetBusyPointer(bool busy);

// The text shown in the error dialog.
QString ErrorSummary(const ErrorEvent& event);

// "vbAbort", "vbRetry", "vbIgnore", "vbOK"; empty for any other code.
QString ResponseName(int answer);

// Shows the error dialog for the summary and restores the pointer: the part of
// the handling that asks the user.
int AskUser(const QString& summary, platform::Buttons buttons);

// The recording stage: given the event, records it as it sees fit and returns
// the answer (it must call AskUser once). The default only asks. The error log
// writer installs itself here. Returns the previous recorder.
using Recorder = std::function<int(const ErrorEvent&)>;
Recorder SetRecorder(Recorder recorder);

// Ends the process at once, without clean-up: the outcome of any answer other
// than abort, retry or ignore. Tests replace it to observe the ending.
[[noreturn]] void EndProgram();
using ProgramEnd = std::function<void()>;
ProgramEnd SetProgramEnd(ProgramEnd end); // the replacement must not return normally

// The clock the error time is taken from (replaceable in tests).
using Clock = std::function<QDateTime()>;
Clock SetClock(Clock clock);
QDateTime Now();

} // namespace modErrorHandler
