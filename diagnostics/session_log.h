#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class OutputPane;

// What the session log reports of the ACCPAC session, as the main window
// reads it from its session when asked.
struct AccpacFacts {
    bool opened = false; // the session's opened flag: without it there is no ACCPAC section
    int signonId = 0;    // 0: the series codes below are not read
    QString companyName;
    QString companyId;
    QString userId;
    QDate sessionDate;
    QString version; // the ACCPAC application version text
    int productSeries = 0;
    int databaseSeries = 0;
    QString programsPath;
    QString sharedDataPath;
    bool remote = false; // the remote-connection indicator
    QString serverName;  // shown only for a remote connection
};

// What the session log needs of the main window.
class SessionLogHost {
public:
    virtual ~SessionLogHost() = default;
    // The first panel of the status bar.
    virtual void setStatus(const QString& text) = 0;
    // The output pane the log is written into.
    virtual OutputPane& pane() = 0;
    // The session's facts; a failure to read them is a run error.
    virtual AccpacFacts accpac() const = 0;
};

// The session log: the program's running record of one run, composed in the
// output pane and saved by the Close command as ".log" and ".rtf".
namespace modLogging {

// Clears the pane and writes the title block, the session date and, with the
// setting "LogTimers" = "1", the activation and start-up times.
// Traced as "frmMain.LogHeader"; run at every activation of the main window.
void LogHeader(SessionLogHost& host);

// Closes the block of lines just appended (a retrieval summary or an export
// line) with two rules, and the elapsed time between them with "LogTimers".
// Traced as "frmMain.LogSummary".
void LogSummary(SessionLogHost& host);

// Appends the software, computer, memory, connection, ACCPAC, database,
// Crystal and office details and the footer, then saves the pane as
// "QV-Session-YYYYMMDD-HHmmss.log" and ".rtf" in the logs folder (created
// when missing) and moves the insertion point to the start. Traced as
// "frmMain.LogFooter"; run by the Close command only.
void LogFooter(SessionLogHost& host);

// "Enterprise Series", "CGA", "Corporate Series", "Discovery Series",
// "Small Business Series"; "" for any other code.
QString ProductSeriesText(int code);
// "Pervasive SQL", "Microsoft SQL", "IBM DB2", "Oracle", "Ingres"; "" otherwise.
QString DatabaseSeriesText(int code);

// How long the footer's network waits (connection check and external
// address) may take together.
inline constexpr int FooterNetworkBudgetMs = 5000;

// Asks the update server for "changelogs/ping.txt" (header "Ranges: bytes:0-")
// and returns the answer's Content-Length; 0 (no header, no answer within
// timeoutMs) means there is no network connection.
qint64 ConnectionCheck(int timeoutMs = FooterNetworkBudgetMs);

// "QV-Session-YYYYMMDD-HHmmss" for the moment of saving.
QString SessionLogBaseName(const QDateTime& time);

} // namespace modLogging
