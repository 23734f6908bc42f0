#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The logs folder as the logs window sees it: which files are logs, which
// kind each is, the log table built from them, and their deletion. Headless.
namespace logviewer {

enum class LogFilter { All, Session, Errors };

// The directory-search mask of a filter: "*.log", "*-Session-*.log",
// "*-Error-*.log".
QString LogMask(LogFilter filter);

// Whether a log is an error log: its file name (not its folder) holds "Error",
// case-sensitively. Every other log counts as a session log.
bool IsErrorLog(const QString& path);

// The file kept beside a log: the screenshot (".bmp") of an error log, the
// formatted copy (".rtf") of a session log. The ".log" ending is replaced.
QString CompanionPath(const QString& logPath);

// The MIME type of a log or companion file by its ending ("text/plain",
// "image/bmp", "application/rtf"; "application/octet-stream" otherwise).
QString MimeType(const QString& path);

// The names (no folder) of the files in the folder that match the filter's
// mask, case-sensitively; folders are never matched. A missing folder has none.
QStringList FindLogs(const QString& folder, LogFilter filter);

// "yyyy/mm/dd hh:nn:ss": sorting the text sorts by time.
QString FileDateText(const QDateTime& modified);
// Whole kilobytes + " kb"; a partial kilobyte counts as one (100 bytes: "1 kb").
QString FileSizeText(qint64 bytes);

struct LogCounts {
    qint64 total = 0;
    qint64 session = 0;
    qint64 error = 0;
};

// Rebuilds the program's log table from the folder (modADO::CreateLogs, one
// row per log, sorted "FileDate DESC", newest first) and counts the logs.
// Errors are RunErrors for the caller's handling.
LogCounts ListLogs(const QString& folder, LogFilter filter);

// Whether a file of the logs folder is one of this program's logs
// ("QV-Error-*.log", "QV-Session-*.log"): the only ones Clear deletes. The
// folder may be shared with a sibling product, and may hold the user's own
// notes.
bool IsProgramLog(const QString& name);

// The most of a log a viewer shows: more would keep the window busy for
// seconds and hold the whole file in memory.
inline constexpr qint64 MaxShownLogBytes = 4 * 1024 * 1024;

// The text of a log for a viewer (UTF-8, or Latin-1 for an older log). A log
// larger than maxBytes is cut at the last line end within them, and a last
// line says how much of it is shown. A log that is no regular file is a
// RunError naming it.
struct LogText {
    QString text;
    bool cut = false;
    QString note; // what the last line says when cut
};
LogText ReadLogText(const QString& path, qint64 maxBytes = MaxShownLogBytes);

// Deletes the companion of the log `name` in the folder; one that is already
// gone is no error. The log itself: DeleteLog. Only these two files of the
// folder are touched: a name holding a separator, or "." or "..", is refused,
// and a link is removed, never what it points to. A file that cannot be
// deleted is a RunError 70 (75 for anything else).
void DeleteCompanion(const QString& folder, const QString& name);
void DeleteLog(const QString& folder, const QString& name);

} // namespace logviewer
