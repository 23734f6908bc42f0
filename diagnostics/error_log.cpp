/*
 * Records run errors: InstallErrorLog hands RecordError to SetRecorder, and RecordError builds the
 * full report, falling back to the summary, then passes both to WriteErrorLog. WriteErrorLog
 * writes an event log entry, prepares the logs folder and file names, asks the user, adds the
 * answer to the report, shows it in the output pane, appends it to a log file named after the
 * error time and saves a screenshot beside it. Each of its steps runs through attempt, so a
 * failure goes to the daily message log and the steps that do not depend on it still run.
 * Call-stack tracing stays suspended for the whole writing.
 */
#include "error_log.h"

#include "output_pane.h"
#include "platform/eventlog.h"
#include "platform/machine.h"
#include "platform/private_file.h"
#include "platform/program_folders.h"
#include "platform/program_info.h"
#include "platform/screen.h"
#include "probes.h"
#include "spine/call_stack.h"
#include "spine/memory_status.h"
#include "spine/program_values.h"
#include "spine/traced.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <memory>
#include <source_location>

namespace modErrorHandler {
namespace {

const QString CrLf = QStringLiteral("\r\n");
// Labels are padded to 19 characters so the values line up: IP Address:, 11 characters, gets 8
// spaces.
constexpr int LabelWidth = 19;
const QString ResponseLabel = QStringLiteral("strReponse:          ");

QString label(const char* text) {
    return QString::fromLatin1(text).leftJustified(LabelWidth, QLatin1Char(' '));
}

QString dashes(int count) {
    return QString(count, QLatin1Char('-'));
}

// Created on first use and kept in the shared program values, so every later report reads the same
// object.
CMemoryStatus& memoryStatus() {
    std::unique_ptr<CMemoryStatus>& status = program().memoryStatus;
    if (!status)
        status = std::make_unique<CMemoryStatus>();
    return *status;
}

QString computerName() {
    QString name = program().computerName;
    if (name.isEmpty())
        name = platform::machine::hostName();
    return name;
}

// Appends bytes to a file, creating it when missing. A failure is a run error.
void appendFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // errno is cleared so that a value left by an earlier call is not taken for this open's cause;
    // when the open leaves it at zero, EACCES is reported.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const int openErrno = errno;
        raiseFileError(openErrno != 0 ? openErrno : EACCES, path);
    }
    // A short write or a failed flush is raised as PathFileAccessError, with the native path and
    // Qt's own error text.
    if (file.write(bytes) != bytes.size() || !file.flush())
        raiseError(err::PathFileAccessError,
                   QStringLiteral("%1: %2 (%3)")
                       .arg(standardDescription(err::PathFileAccessError),
                            QDir::toNativeSeparators(path), file.errorString()));
    file.close();
}

// The account of a failure of the recording itself, for the message log: the
// layout of the error report without the stack, the details and the response,
// describing the failure of the writing.
QString failureReport(const RunError& failure, int lineNumber, const QDateTime& errorTime) {
    CMemoryStatus& memory = memoryStatus();
    // Module/Function always names WriteErrorLog, as attempt, the only caller here, is only run
    // from there.
    const QStringList lines = {
        QStringLiteral("== Software Details =="),
        label("Software Name:") + program_info::productName(),
        label("App Executable:") + program_info::executableName(),
        label("App Path:") + program_info::programFolder(),
        QString(),
        QStringLiteral("== Computer Details =="),
        label("OS Name:") + program().osName,
        label("Processor Info:") + program().processorInfo,
        label("Computer\\User:") + DomainAndUser(),
        label("Computer Date:") + GeneralDate(errorTime),
        QString(),
        QStringLiteral("== Connection Details =="),
        label("IP Address:") + modLogging::IPAddressText(),
        label("Domain Name:") + modLogging::DomainName(),
        QString(),
        QStringLiteral("== Memory Details =="),
        label("Total Memory:") + memory.FormatBytes(memory.Total(Physical).value_or(0)),
        label("Available Memory:") + memory.FormatBytes(memory.Available(Physical).value_or(0)),
        label("Memory Load:") + QString::number(memory.Load()) + QLatin1Char('%'),
        QString(),
        QStringLiteral("== Office Details =="),
        label("Excel Version:") + program().excelVersion,
        label("Outlook Version:") + program().outlookVersion,
        QString(),
        QStringLiteral("== Error Details =="),
        label("Module/Function:") + program_info::productName() +
            QStringLiteral(".modErrorHandler.WriteErrorLog"),
        label("Line Number:") + QString::number(lineNumber),
        label("Error Number:") + QString::number(failure.number()),
        label("Error Description:") + failure.description(),
    };
    return lines.join(CrLf);
}

// Runs one recording step. A failure is written to the message log (the
// account names the line of the step) and false returned; the caller goes on
// with the records that do not depend on this one.
template <typename Step>
bool attempt(const QDateTime& errorTime, Step&& step,
             std::source_location where = std::source_location::current()) {
    RunError failure(0, QString());
    try {
        step();
        return true;
    } catch (const RunError& error) {
        failure = error;
    } catch (const std::exception& error) {
        // Exceptions other than RunError become InvalidProcedureCall, keeping the library's text,
        // or the standard description for number 0 when nothing is known.
        failure = RunError(err::InvalidProcedureCall, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        failure = RunError(err::InvalidProcedureCall, standardDescription(0));
    }
    try {
        // The default source_location is taken at the call site, so the line reported is that of
        // the attempt call in WriteErrorLog, which tells the failing step apart.
        WriteMessageLog(failureReport(failure, static_cast<int>(where.line()), errorTime));
    } catch (...) {
        // Nothing is left to report a failure of the fallback to.
    }
    return false;
}

// Suspends call-stack tracing for its lifetime, on every way out. An error
// handled while another is being written (an event run by the screenshot's
// event pass) leaves the outer writing suspended.
class SuspendTracing {
public:
    SuspendTracing() : previous_(modStack::Suspended) { modStack::Suspended = true; }
    ~SuspendTracing() { modStack::Suspended = previous_; }
    // Copies are barred so the saved flag is put back once, by the object that set it.
    SuspendTracing(const SuspendTracing&) = delete;
    SuspendTracing& operator=(const SuspendTracing&) = delete;

private:
    bool previous_;
};

// Only these four answers get a response line; NoAnswer, left when asking failed, and any other
// answer leave the report as it is.
bool hasResponseLine(int answer) {
    return answer == platform::OK || answer == platform::Abort || answer == platform::Retry ||
           answer == platform::Ignore;
}

} // namespace

void InstallErrorLog() {
    SetRecorder(RecordError);
}

int RecordError(const ErrorEvent& event) {
    QString report;
    try {
        report = ErrorReport(event);
    } catch (...) {
        // Without the full report, record what is known and still ask.
        report = ErrorSummary(event);
    }
    // The summary is what the user is asked with and the report is what gets stored; the user's
    // answer is returned, or NoAnswer when asking failed.
    return WriteErrorLog(ErrorSummary(event), report, event.time, event.buttons);
}

QString ErrorReport(const ErrorEvent& event) {
    CMemoryStatus& memory = memoryStatus();
    QStringList lines;
    // The trace line and the details are added only when present, the trace first and the details
    // last.
    if (!event.stackTrace.isEmpty())
        lines << label("Last Trace:") + event.stackTrace;
    lines << QStringLiteral("== Software Details ==")
          << label("Software Name:") + program_info::productName()
          << label("App Executable:") + program_info::executableName()
          << label("App Path:") + program_info::programFolder() << QString()
          << QStringLiteral("== Computer Details ==")
          << label("Processor Info:") + program().processorInfo
          << label("OS Name:") + program().osName << label("Computer\\User:") + DomainAndUser()
          << label("Computer Date:") + GeneralDate(event.time) << QString()
          << QStringLiteral("== Connection Details ==")
          << label("IP Address:") + modLogging::IPAddressText()
          << label("Domain Name:") + modLogging::DomainName() << QString()
          << QStringLiteral("== Memory Details ==")
          << label("Total Memory:") + memory.FormatBytes(memory.Total(Physical).value_or(0))
          << label("Available Memory:") + memory.FormatBytes(memory.Available(Physical).value_or(0))
          << label("Memory Load:") + QString::number(memory.Load()) + QLatin1Char('%') << QString()
          << QStringLiteral("== Office Details ==")
          << label("Excel Version:") + program().excelVersion
          << label("Outlook Version:") + program().outlookVersion << QString()
          << QStringLiteral("== Error Details ==")
          << label("Module/Function:") + program_info::productName() + QLatin1Char('.') +
                 event.traceName
          << label("Line Number:") + QString::number(event.lineNumber)
          << label("Error Number:") + QString::number(event.error.number())
          << label("Error Description:") + event.error.description();
    if (!event.details.isEmpty())
        lines << event.details;
    return lines.join(CrLf);
}

int WriteErrorLog(const QString& summary, const QString& report, const QDateTime& errorTime,
                  platform::Buttons buttons) {
    SuspendTracing suspended;

    // The event log entry is written first and needs nothing from the later steps.
    attempt(errorTime, [&] {
        if (!platform::eventlog::write(report, platform::eventlog::Type::Error))
            raiseError(err::PathFileAccessError,
                       QStringLiteral("The event log entry could not be written"));
    });

    QString logPath;
    QString screenshotPath;
    const bool folderReady = attempt(errorTime, [&] {
        const QString folder = LogsFolder();
        if (!DirectoryExists(folder) && !CreateFolder(folder))
            raiseError(err::PathNotFound,
                       QStringLiteral("%1: %2").arg(standardDescription(err::PathNotFound),
                                                    QDir::toNativeSeparators(folder)));
        logPath = ErrorLogPath(errorTime);
        // The screenshot shares the log file's name, with its four-character .log ending swapped
        // for .bmp.
        screenshotPath = logPath.left(logPath.size() - 4) + QStringLiteral(".bmp");
    });

    int answer = platform::NoAnswer;
    // The user is asked before the output pane and the log file are written, so the answer reaches
    // both of them.
    attempt(errorTime, [&] { answer = AskUser(summary, buttons); });

    QString fullReport = report;
    if (hasResponseLine(answer))
        fullReport += CrLf + ResponseLabel + ResponseName(answer);

    attempt(errorTime, [&] {
        // Skipped when there is no output pane; otherwise the report is added below the pane's
        // text, followed by a rule of 125 dashes.
        if (OutputPane* pane = outputPane())
            pane->setPlainText(pane->plainText() + CrLf + fullReport + CrLf + CrLf + dashes(125) +
                               CrLf);
    });

    // The log file and the screenshot need the folder and the paths from the second step.
    if (folderReady) {
        const bool logged = attempt(errorTime, [&] {
            QString text = fullReport;
            // The rule goes in front only when the file already exists, so each file starts with
            // its own report; errors in the same second share one file.
            if (QFileInfo::exists(logPath))
                text = CrLf + dashes(125) + CrLf + text;
            appendFile(logPath, (text + CrLf).toUtf8());
        });
        // The screenshot is only saved once the report is in the file.
        if (logged)
            SaveScreenShot(screenshotPath);
    }

    attempt(errorTime, [] { SetBusyPointer(false); });
    return answer;
}

// attempt reports its failures through this function, so the steps here use bare try blocks
// instead of attempt, and each failure skips only its own step; true is returned only when the
// entry was appended.
bool WriteMessageLog(const QString& text) {
    const QDateTime now = Now();
    QString entry = QStringLiteral("Message:     ") + text + CrLf +
                    QStringLiteral("Date & Time: ") + GeneralDate(now);
    try {
        const QString folder = MessageLogFolder();
        if (!DirectoryExists(folder))
            CreateFolder(folder);
    } catch (...) {
        // Each step is skipped when it fails.
    }
    // path stays empty when MessageLogPath fails, and then nothing is written; a 20-dash rule
    // separates entries only after the first one in a file.
    QString path;
    try {
        path = MessageLogPath(now);
        if (FileExists(path))
            entry = dashes(20) + CrLf + entry;
    } catch (...) {
    }
    bool written = false;
    try {
        if (!path.isEmpty()) {
            appendFile(path, (entry + CrLf).toUtf8());
            written = true;
        }
    } catch (...) {
    }
    try {
        SetBusyPointer(false);
    } catch (...) {
    }
    return written;
}

void SaveScreenShot(const QString& path) {
    try {
        // Two passes of pending events, with user input left out, run before the capture, so
        // events queued by the first pass are handled by the second.
        PumpMessages();
        PumpMessages();
        // The screen may show what the user alone may see: the picture is
        // made in a file of the owner's alone, which the screen then fills.
        const bool made = platform::createPrivateFile(path) == 0;
        // After a failed capture, the file is removed only when this call created it.
        if (!platform::screen().saveScreenshot(path) && made)
            QFile::remove(path);
    } catch (...) {
        // A missing screenshot is no reason to trouble the user further.
    }
}

void PumpMessages() {
    // Without an application object there are no events to run.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString LogsFolder() {
    QString folder = program().logsFolder;
    if (folder.isEmpty())
        folder = program_folders::logsFolder();
    // Trailing slashes are cut, but a lone / is kept: /data/logs// gives /data/logs.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString MessageLogFolder() {
    return program_folders::messageLogFolder();
}

QString ErrorLogPath(const QDateTime& errorTime) {
    // One file per second of error time: an error at 14:05:09 gets a name ending in -140509.log
    // after its date.
    return LogsFolder() + QLatin1Char('/') + Acronym + QStringLiteral("-Error-") +
           errorTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".log");
}

QString MessageLogPath(const QDateTime& now) {
    QString computer = computerName();
    // A / in the computer name would add a folder level to the path, so it becomes _.
    computer.replace(QLatin1Char('/'), QLatin1Char('_'));
    // There is one message log per computer per day, named with the MMddyyyy date.
    return MessageLogFolder() + QStringLiteral("/MessageLog-") + computer + QLatin1Char('-') +
           now.toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".txt");
}

QString GeneralDate(const QDateTime& time) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Drop the time-zone field: the general format shows the clock only.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    // The pattern removes the zone letters and the space before them: HH:mm:ss t becomes HH:mm:ss.
    timeFormat.remove(zone);
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(time.time(), timeFormat.trimmed());
}

QString DomainAndUser() {
    QString domain = qEnvironmentVariable("USERDOMAIN");
    if (domain.isEmpty())
        domain = computerName();
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = platform::machine::userName();
    return domain + QLatin1Char('\\') + user;
}

QString AddSlash(const QString& path) {
    Traced proc("modErrorHandler.AddSlash");
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

bool CreateFolder(const QString& path) {
    Traced proc("modErrorHandler.CreateFolder");
    const QString folder = AddSlash(path);
    if (folder.isEmpty())
        return false;
    // mkpath makes any missing parent folders; the result is true only when a folder stands there
    // afterwards, and an empty path gives false.
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

bool DirectoryExists(const QString& path) {
    Traced proc("modErrorHandler.DirectoryExists");
    if (path.isEmpty())
        return false;
    const QFileInfo info(AddSlash(path));
    // A folder counts only when it can be listed and entered, not merely when it exists.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

bool FileExists(const QString& path) {
    Traced proc("modErrorHandler.FileExists");
    bool result = false;
    proc.step([&] {
        const QString trimmed = path.trimmed();
        // An empty path, . and .. count as missing; whitespace around the dots is ignored.
        if (path.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
            return;
        const QString title = GetFileTitle(path);
        if (title.contains(QLatin1Char('*')) || title.contains(QLatin1Char('?'))) {
            const QString folder = path.left(path.size() - title.size());
            const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
            result = !dir.entryList({title},
                                    QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot | QDir::CaseSensitive,
                                    QDir::NoSort)
                          .isEmpty();
            return;
        }
        result = QFileInfo::exists(path);
    });
    return result;
}

QString GetFileTitle(const QString& path) {
    Traced proc("modErrorHandler.GetFileTitle");
    try {
        // With no / the index is -1, so the whole path is returned.
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    } catch (...) {
        return {};
    }
}

bool IsDirectory(const QString& path) {
    Traced proc("modErrorHandler.IsDirectory");
    try {
        return !path.isEmpty() && QFileInfo(path).isDir();
    } catch (...) {
        return false;
    }
}

QString StripTerminator(const QString& text) {
    Traced proc("modErrorHandler.StripTerminator");
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    // Text is cut at the first NUL: ab\0cd gives ab, and text without one is returned whole.
    return nul < 0 ? text : text.left(nul);
}

} // namespace modErrorHandler
