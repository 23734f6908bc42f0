#pragma once

#include "platform/dialogs.h"
#include "security/retrieval.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

class ModuleSelector;

// What every command of quorvane-report says and how it ends: messages on
// standard error, results on standard output, run errors printed instead of
// asked, and the retrieval's progress as a bar on a terminal.
namespace report {

// quorvane-report's exit statuses.
enum ExitStatus {
    Done = 0,
    Failed = 1,
    WrongArgument = 2,
    NoSignOn = 3,
    MissingRights = 4,
    DatabaseLocked = 5,
    UntrustedSigner = 6, // --verify: the pack is as signed, by a key the user does not trust
};

// Ends the command with an exit status (thrown by fail, caught by run).
struct Exit {
    int code;
};

QTextStream& errorStream();

// Says "quorvane-report: message" on standard error and ends the command.
[[noreturn]] void fail(const QString& message, int code = Failed);

// Text read from a file or the history, as a terminal may show it: control
// and format characters (an escape sequence, a right-to-left override) are
// written as \xHH or \uHHHH instead of being obeyed.
QString terminalSafe(const QString& text);

// A result or a confirmation on standard output. When it cannot be written the
// command fails, saying what was lost; done says what happened anyway.
void print(const QString& text, const QString& what, const QString& done = {});

// The closing summary: on standard error when a result went to standard
// output, else on standard output, where a failed write is a failed run.
void summarise(const QString& text, bool resultOnStdout);

// The detail rows a workbook's sheet holds; QUORVANE_SHEET_ROWS lowers it for
// tests.
int workbookRowLimit();

// Run errors cannot be asked about here: each is printed and answered with
// Abort, and counted. While keepReason is set only the error's description is
// kept, for the command to fail with.
class ConsoleDialogs final : public platform::Dialogs {
public:
    int ask(const platform::Message& message) override;
    QString saveFileName(const platform::SaveFileRequest&) override { return {}; }
    bool open(const QUrl&) override { return false; }

    bool keepReason = false;
    QString reason;
    int errors = 0;
};

// The retrieval's host: the selection, and a progress bar on standard error
// when that is a terminal.
class ConsoleHost final : public RetrievalHost {
public:
    ConsoleHost(QString from, QString to, const ModuleSelector& modules);
    QString fromUser() const override { return from_; }
    QString toUser() const override { return to_; }
    const ModuleSelector& moduleSelector() const override { return modules_; }
    void setProgressVisible(bool visible) override;
    void setProgress(Bar bar, float percent) override;
    void setPanel(int index, const QString& text) override;
    QString panel(int index) const override { return panels_[index - 1]; }
    void setRowCommandsEnabled(bool) override {}
    void appendOutput(const QString&) override {}
    void logSummary() override {}

private:
    void draw();

    QString from_;
    QString to_;
    const ModuleSelector& modules_;
    bool terminal_;
    bool drawn_ = false;
    QElapsedTimer clock_;
    float percent_[3] = {0, 0, 0};
    QString panels_[4];
};

} // namespace report
