/*
 * Implements the logs folder's rules over plain paths: the masks and kind of a log, its companion
 * file, MIME types, which names are the program's own logs, a bounded and decoded start of a log
 * for viewers, the listing into the log table, and deletion. Deletion goes through pathIn, which
 * keeps a name inside the folder, and removeFile, which unlinks without following links. ListLogs
 * fills the shared table that modADO::CreateLogs makes.
 */
#include "log_folder.h"

#include "platform/program_info.h"
#include "platform/regular_file.h"
#include "platform/run_error.h"
#include "security/security_tables.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <unistd.h>

namespace logviewer {
namespace {

const QString LogEnding = QStringLiteral(".log");

QString fileNameOf(const QString& path) {
    // With no slash, lastIndexOf gives -1 and the whole string is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The path without its ".log" ending (the whole path when it has none).
QString stemOf(const QString& path) {
    // "logs/a.log" gives "logs/a". The test is case-sensitive, so "a.LOG" is returned whole.
    return path.endsWith(LogEnding) ? path.chopped(LogEnding.size()) : path;
}

// The path of a file directly in the folder; names that could reach
// anywhere else are refused.
QString pathIn(const QString& folder, const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0')))
        raiseError(
            err::InvalidProcedureCall,
            QStringLiteral("\"%1\" is not the name of a file in the logs folder.").arg(name));
    return folder + QLatin1Char('/') + name;
}

// Removes the file (a link itself, not its target). A file already gone is
// reported as false; any other failure is a run error.
bool removeFile(const QString& path) {
    // unlink removes a symbolic link itself, not its target; encodeName converts the path to the
    // local file-name encoding.
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    // errno is saved at once, before any other call can change it.
    const int error = errno;
    if (error == ENOENT)
        return false;
    raiseFileError(error, path);
}

} // namespace

QString LogMask(LogFilter filter) {
    switch (filter) {
    case LogFilter::Session:
        return QStringLiteral("*-Session-*.log");
    case LogFilter::Errors:
        return QStringLiteral("*-Error-*.log");
    case LogFilter::All:
        break;
    }
    return QStringLiteral("*.log");
}

bool IsErrorLog(const QString& path) {
    // "Error" may appear anywhere in the name, case-sensitively: "x-Error-1.log" is an error log,
    // "x-error-1.log" is not.
    return fileNameOf(path).contains(QLatin1String("Error"));
}

QString CompanionPath(const QString& logPath) {
    // "logs/x-Error-1.log" gives "logs/x-Error-1.bmp"; a session log's companion ends in ".rtf".
    return stemOf(logPath) +
           (IsErrorLog(logPath) ? QStringLiteral(".bmp") : QStringLiteral(".rtf"));
}

QString MimeType(const QString& path) {
    // The name is lower-cased first, so "A.LOG" is also "text/plain".
    const QString name = fileNameOf(path).toLower();
    if (name.endsWith(QLatin1String(".log")) || name.endsWith(QLatin1String(".txt")))
        return QStringLiteral("text/plain");
    if (name.endsWith(QLatin1String(".bmp")))
        return QStringLiteral("image/bmp");
    if (name.endsWith(QLatin1String(".rtf")))
        return QStringLiteral("application/rtf");
    return QStringLiteral("application/octet-stream");
}

bool IsProgramLog(const QString& name) {
    const QString prefix = program_info::FilePrefix;
    // The name must start with the program's prefix followed by "-Error-" or "-Session-" and end
    // in ".log".
    return name.endsWith(LogEnding) && (name.startsWith(prefix + QStringLiteral("-Error-")) ||
                                        name.startsWith(prefix + QStringLiteral("-Session-")));
}

LogText ReadLogText(const QString& path, qint64 maxBytes) {
    platform::files::FileStart start =
        platform::files::readRegularFileStart(path, maxBytes, QStringLiteral("log file"));
    LogText log;
    if (start.cut()) {
        // Cut at a line end, so that no character is split and the last line
        // shown is whole.
        const qsizetype lineEnd = start.bytes.lastIndexOf('\n');
        // Cuts just after the last newline: "ab\ncd" becomes "ab\n".
        if (lineEnd >= 0) {
            start.bytes.truncate(lineEnd + 1);
        } else {
            // One endless line: at least no UTF-8 sequence is left half.
            while (!start.bytes.isEmpty() && (uchar(start.bytes.back()) & 0xC0) == 0x80)
                start.bytes.chop(1);
            if (!start.bytes.isEmpty() && uchar(start.bytes.back()) >= 0xC0)
                start.bytes.chop(1);
        }
        log.cut = true;
        log.note = QStringLiteral("[The log is %1; only its first %2 are shown. Open %3 in a text "
                                  "editor to read all of it.]")
                       .arg(platform::files::sizeText(start.size),
                            platform::files::sizeText(start.bytes.size()), path);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    log.text = utf8(start.bytes);
    // On any invalid UTF-8 the same bytes are decoded again as Latin-1, which accepts every byte.
    if (utf8.hasError())
        log.text = QString::fromLatin1(start.bytes);
    if (log.cut) {
        // The note goes on a line of its own after the text.
        if (!log.text.isEmpty() && !log.text.endsWith(QLatin1Char('\n')))
            log.text += QLatin1Char('\n');
        log.text += log.note;
    }
    return log;
}

QStringList FindLogs(const QString& folder, LogFilter filter) {
    QStringList names;
    // An empty folder name gives no names and no search at all.
    if (folder.isEmpty())
        return names;
    QDirIterator search(folder, {LogMask(filter)},
                        QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    while (search.hasNext()) {
        search.next();
        names.append(search.fileName());
    }
    return names;
}

QString FileDateText(const QDateTime& modified) {
    // Zero-padded fields from year down to second, so text order is time order; the sort in
    // ListLogs relies on this.
    return modified.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QString FileSizeText(qint64 bytes) {
    // Rounds up: 1 byte or 1024 bytes give 1, 1025 gives (1025 + 1023) / 1024 = 2; 0 or less gives
    // "0 kb".
    const qint64 kilobytes = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    return QString::number(kilobytes) + QStringLiteral(" kb");
}

LogCounts ListLogs(const QString& folder, LogFilter filter) {
    // CreateLogs runs before the empty-folder check, so the table is made even when nothing is
    // listed.
    modADO::CreateLogs();
    MemoryTable& table = modADO::logTable();
    LogCounts counts;
    if (folder.isEmpty())
        return counts;
    QDirIterator search(folder, {LogMask(filter)},
                        QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    while (search.hasNext()) {
        search.next();
        const QFileInfo file = search.fileInfo();
        const bool error = IsErrorLog(file.fileName());
        table.addNew();
        table.setText(0, error ? u"Error" : u"Session");
        table.setText(1, FileDateText(file.lastModified()));
        // Column 2 is the full path that frmLogs reads back; 0 is the kind, 1 the date text, 3 the
        // size text.
        table.setText(2, folder + QLatin1Char('/') + file.fileName());
        table.setText(3, FileSizeText(file.size()));
        table.update();
        ++counts.total;
        // Each log adds to total and to exactly one of error or session, so session plus error
        // equals total.
        ++(error ? counts.error : counts.session);
    }
    table.sort(QStringLiteral("FileDate DESC"));
    return counts;
}

void DeleteCompanion(const QString& folder, const QString& name) {
    // pathIn raises on a bad name before any file is touched; a companion that is already gone
    // returns false, which is ignored.
    removeFile(CompanionPath(pathIn(folder, name)));
}

void DeleteLog(const QString& folder, const QString& name) {
    removeFile(pathIn(folder, name));
}

} // namespace logviewer
