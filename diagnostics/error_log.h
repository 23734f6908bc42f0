#pragma once

#include "platform/program_info.h"
#include "spine/error_handler.h"

#include <QDateTime>
#include <QString>

// The recording half of the error handler: every handled error becomes an
// error report that is written to the event log, to an error log file with a
// screenshot beside it and into the output pane; the question of the error
// dialog is asked in the middle of that. When the report cannot be recorded,
// an account of that failure goes to the message log instead.
namespace modErrorHandler {

// The main window's tag text, which begins the names of the program's logs.
inline const QString& Acronym = program_info::FilePrefix;

// Installs the recording into HandleError (start-up calls this once).
void InstallErrorLog();

// The recorder InstallErrorLog installs: composes the report and hands it to
// WriteErrorLog.
int RecordError(const ErrorEvent& event);

// The full error report of an event (without the response line).
QString ErrorReport(const ErrorEvent& event);

// Writes the report to the event log, asks the question (AskUser), adds the
// response line, then writes the output pane, the error log and the
// screenshot; call-stack tracing is suspended meanwhile. A record that cannot
// be written is reported to the message log and the others still go ahead:
// the question is always asked and its answer returned.
int WriteErrorLog(const QString& summary, const QString& report, const QDateTime& errorTime,
                  platform::Buttons buttons);

// Appends an entry to today's message log; every failure is ignored.
// Returns whether the entry was written.
bool WriteMessageLog(const QString& text);

// A picture of the screen as a BMP file, taken after pending events have run;
// failures are ignored. The clipboard is not involved.
void SaveScreenShot(const QString& path);

// Lets pending events (repaints, timers) run once, without user input.
void PumpMessages();

// Where the logs go: the logs folder chosen at start-up, or
// program_folders::logsFolder() when none was chosen. No trailing separator.
QString LogsFolder();
// The folder of the message log: program_folders::messageLogFolder().
QString MessageLogFolder();

// "QV-Error-yyyymmdd-hhnnss.log" in the logs folder, for an error time.
QString ErrorLogPath(const QDateTime& errorTime);
// "MessageLog-<computer>-mmddyyyy.txt" in the message-log folder.
QString MessageLogPath(const QDateTime& now);

// The date and time in the system's general format: short date, a blank,
// and the time with seconds (without a time zone).
QString GeneralDate(const QDateTime& time);

// "<domain>\<user>" from USERDOMAIN and USERNAME; where those are not set (as
// on Linux) the computer name and the login name stand in.
QString DomainAndUser();

// The file helpers, each traced as "modErrorHandler." + its name. "/" is the
// separator.

// The path with "/" appended unless it already ends in one; "" stays "".
QString AddSlash(const QString& path);
// Creates the folder and all missing parents; true when it exists afterwards.
bool CreateFolder(const QString& path);
// True when the folder exists and can be listed.
bool DirectoryExists(const QString& path);
// True when the path names an existing file or folder; "", "." and ".." are
// false. A name with "*" or "?" is a pattern: true when anything in its
// folder matches. Names compare case-sensitively, as the file system does.
bool FileExists(const QString& path);
// The text after the last "/" (the whole text when there is none).
QString GetFileTitle(const QString& path);
// True when the path is a folder; false when it cannot be read.
bool IsDirectory(const QString& path);
// The text before its first NUL; the whole text when it has none.
QString StripTerminator(const QString& text);

} // namespace modErrorHandler
