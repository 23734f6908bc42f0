/*
 * Composes the session log in the host's output pane and saves it. LogHeader clears the pane and
 * writes the title block. LogSummary closes a block of appended lines. LogFooter appends the
 * machine and session details and then saves the pane as text and RTF. Every pane, status or
 * settings action runs as a separate step of a Traced procedure through LogWriter, so a failure
 * affects only that action. The functions share the lazily created stopwatch and memory status and
 * the start-up answers in program(). The footer resets the stopwatch first, so its "Logging Time"
 * covers only the footer.
 */
#include "session_log.h"

#include "error_log.h"
#include "output_pane.h"
#include "platform/http.h"
#include "platform/program_info.h"
#include "probes.h"
#include "settings/ini_store.h"
#include "settings/server_addresses.h"
#include "settings/settings_keys.h"
#include "spine/memory_status.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"
#include "spine/traced.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <memory>
#include <source_location>

namespace modLogging {
namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString TimeUnit = QStringLiteral(" (hh:mm:ss)");
const QString NoConnection = QStringLiteral("No network connection");
const QString NotInstalled = QStringLiteral("Not installed");
// Left indents are given to the pane in twips. Section lines sit at SectionIndent; the lines of a
// memory group sit at GroupIndent, under their group heading.
constexpr int SectionIndent = 200;
constexpr int GroupIndent = 400;
// Point size used whenever size() sets the font after a change of weight.
constexpr double FontSize = 10;

// An 80-character rule of the given character, ended by CRLF, so each rule forms a full line.
QString rule(char character) {
    return QString(80, QLatin1Char(character)) + CrLf;
}

// A detail line: label, TABs, ": ", value.
QString detail(const QString& label, int tabs, const QString& value) {
    // For example, detail("Session Date", 3, "x") gives "Session Date\t\t\t: x\r\n". The callers
    // pick the tab count for each label so that the colons line up.
    return label + QString(tabs, QLatin1Char('\t')) + QStringLiteral(": ") + value + CrLf;
}

// Read afresh on each call, so a settings change takes effect at the next header, summary or
// footer.
bool logTimers() {
    return settings::isOn(settings::key::LogTimers);
}

// Created inside program() on first use, so LogSummary and LogFooter read the same watch that
// Reset() restarted.
CStopWatch& stopWatch() {
    std::unique_ptr<CStopWatch>& watch = program().stopWatch;
    if (!watch)
        watch = std::make_unique<CStopWatch>();
    return *watch;
}

// Created lazily in program() in the same way, and shared by every memory line of the footer.
CMemoryStatus& memoryStatus() {
    std::unique_ptr<CMemoryStatus>& status = program().memoryStatus;
    if (!status)
        status = std::make_unique<CMemoryStatus>();
    return *status;
}

// A version stored in program() wins. When none is stored, the version is built as "major.minor"
// from the program's version resources.
QString programVersion() {
    const QString version = program().programVersion;
    if (!version.isEmpty())
        return version;
    return QStringLiteral("%1.%2").arg(program_info::major()).arg(program_info::minor());
}

// "dd/mm/yyyy" with the locale's date separator.
QString numericDate(const QDate& date) {
    // An invalid date, such as a default-constructed one when the session facts could not be read,
    // gives an empty value.
    if (!date.isValid())
        return {};
    QChar separator = QLatin1Char('/');
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Takes the first '/', '.' or '-' in the system short date format as the separator. For
    // example, "dd.MM.yy" gives '.'. When the format has none of them, '/' is kept.
    for (const QChar c : format) {
        if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            separator = c;
            break;
        }
    }
    // The order is always day, month, four-digit year, whatever order the locale uses. With '.',
    // this gives "dd.MM.yyyy".
    return date.toString(QStringLiteral("dd") + separator + QStringLiteral("MM") + separator +
                         QStringLiteral("yyyy"));
}

QString memoryFigure(std::optional<std::uint64_t> bytes) {
    // A figure the memory status cannot supply is shown as the formatted value of 0 bytes, not
    // left out.
    return memoryStatus().FormatBytes(bytes.value_or(0));
}

QString orNotInstalled(const QString& version) {
    // The database versions in program() are empty when not found; this shows them as "Not
    // installed".
    return version.isEmpty() ? NotInstalled : version;
}

// The steps of one log procedure, writing into the host's pane. Each insertion
// is a step of its own, so a failing line can be retried or left out.
class LogWriter {
public:
    // Holds references only. The Traced procedure and the host must outlive the writer, which the
    // callers ensure by declaring both on their own stack.
    LogWriter(Traced& proc, SessionLogHost& host) : proc_(proc), host_(host) {}

    template <typename Text>
    void insert(Text&& text, std::source_location where = std::source_location::current()) {
        // The text is a callable run inside the step, so a failure while building the text counts
        // as a failure of that step. The caller's source location is passed on, so a trace names
        // the calling line and not this helper.
        proc_.step([&] { host_.pane().insert(text()); }, where);
    }
    // The value is also computed inside the step, which is why each line takes a callable and not
    // a string.
    void line(const QString& label, int tabs, const std::function<QString()>& value,
              std::source_location where = std::source_location::current()) {
        proc_.step([&] { host_.pane().insert(detail(label, tabs, value())); }, where);
    }
    void status(const QString& text, std::source_location where = std::source_location::current()) {
        proc_.step([&] { host_.setStatus(text); }, where);
    }
    void bold(bool on, std::source_location where = std::source_location::current()) {
        proc_.step([&] { host_.pane().setBold(on); }, where);
    }
    void size(std::source_location where = std::source_location::current()) {
        proc_.step([&] { host_.pane().setFontSize(FontSize); }, where);
    }
    void indent(int twips, std::source_location where = std::source_location::current()) {
        proc_.step([&] { host_.pane().setLeftIndent(twips); }, where);
    }

    // The start of a section: heading in bold, then its lines indented.
    void heading(const QString& title, bool first,
                 std::source_location where = std::source_location::current()) {
        // The heading's bold, text, plain and indent actions are four steps, all reported at the
        // caller's location.
        bold(true, where);
        // Every section except the first is preceded by an empty line. The footer passes true only
        // for "Software Details".
        proc_.step([&] { host_.pane().insert((first ? QString() : CrLf) + title + CrLf); }, where);
        bold(false, where);
        indent(SectionIndent, where);
    }

private:
    Traced& proc_;
    SessionLogHost& host_;
};

} // namespace

void LogHeader(SessionLogHost& host) {
    // The trace name appears in error reports as the procedure that failed.
    Traced proc("frmMain.LogHeader");
    LogWriter log(proc, host);
    log.status(QStringLiteral("Logging Header Information ..."));
    // Clearing the pane and choosing its font run as one step, so retrying it clears the pane
    // again before the font is set.
    proc.step([&] {
        host.pane().clear();
        host.pane().setFontName(QStringLiteral("Arial, Regular"));
    });
    log.bold(true);
    log.size();
    log.insert([] { return rule('='); });
    log.insert([] {
        return program_info::productName() + QStringLiteral(" Session Log") +
               QStringLiteral(": Version: ") + programVersion() + QStringLiteral(".0.") +
               QString::number(program_info::revision()) + CrLf;
    });
    log.insert([] { return rule('='); });
    log.bold(false);
    log.size();
    log.insert([] {
        return detail(QStringLiteral("Session Date"), 3,
                      modErrorHandler::GeneralDate(modErrorHandler::Now())) +
               rule('-');
    });
    bool timers = false;
    // The flag is read inside a step, so a failing settings read is handled there and the timer
    // lines are skipped, because timers stays false.
    proc.step([&] { timers = logTimers(); });
    if (timers) {
        log.bold(false);
        log.size();
        log.insert([] {
            return detail(QStringLiteral("Activation Time"), 3,
                          program().activationTime + TimeUnit) +
                   rule('-');
        });
        log.size();
        log.insert([] {
            return detail(QStringLiteral("Startup Time"), 3, program().startupTime + TimeUnit) +
                   rule('-');
        });
    }
    // Marks where the title ends in the pane, after the optional timer lines.
    proc.step([&] { host.pane().markTitleEnd(); });
    log.status(QStringLiteral("Ready"));
}

void LogSummary(SessionLogHost& host) {
    Traced proc("frmMain.LogSummary");
    LogWriter log(proc, host);
    // The elapsed time, when shown, sits between two dashed rules. Without LogTimers, the two
    // rules follow each other.
    log.insert([] { return rule('-'); });
    bool timers = false;
    proc.step([&] { timers = logTimers(); });
    if (timers)
        log.line(QStringLiteral("Elapsed Time"), 3,
                 [] { return stopWatch().FormatElapsed() + TimeUnit; });
    log.insert([] { return rule('-'); });
}

void LogFooter(SessionLogHost& host) {
    Traced proc("frmMain.LogFooter");
    LogWriter log(proc, host);

    // Restarts the watch before any detail is gathered, so the "Logging Time" printed near the end
    // measures this footer only.
    proc.step([] { stopWatch().Reset(); });
    // Default facts stay in place when reading them from the host fails, so opened is false and
    // the session section is left out.
    AccpacFacts facts;
    QString productSeries;
    QString databaseSeries;
    proc.step([&] { facts = host.accpac(); });
    // The series codes are translated only for a signed-on session (signonId != 0); otherwise both
    // series lines are empty.
    proc.step([&] {
        if (facts.signonId != 0) {
            productSeries = ProductSeriesText(facts.productSeries);
            databaseSeries = DatabaseSeriesText(facts.databaseSeries);
        }
    });
    bool timers = false;
    proc.step([&] { timers = logTimers(); });

    // Turns bold off after whatever the pane held before the footer, so the details start in plain
    // text.
    log.bold(false);

    log.status(QStringLiteral("Logging Software Details ..."));
    // Passing true for the first section means no blank line is written before it.
    log.heading(QStringLiteral("== Software Details =="), true);
    log.line(QStringLiteral("Product Name"), 2, [] { return program_info::productName(); });
    log.line(QStringLiteral("Product Description"), 2,
             [] { return program_info::fileDescription(); });
    log.line(QStringLiteral("Executable"), 3, [] { return program_info::executableName(); });
    log.line(QStringLiteral("Program Folder"), 2, [] { return program_info::programFolder(); });
    log.line(QStringLiteral("Logs Folder"), 3, [] { return modErrorHandler::LogsFolder(); });
    log.line(QStringLiteral("Settings File"), 3, [] { return program().settingsFile; });
    log.line(QStringLiteral("Acronym"), 3, [] { return modErrorHandler::Acronym; });
    // Each section resets the indent to 0, so the next heading starts at the margin.
    log.indent(0);

    // Declared outside the lambdas and captured by reference; it lives until the function returns,
    // after every step that reads it.
    const QString versionKey =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    log.status(QStringLiteral("Logging Computer Details ..."));
    log.heading(QStringLiteral("== Computer Details =="), false);
    log.line(QStringLiteral("Computer Name"), 2, [] { return ComputerName(); });
    log.line(QStringLiteral("OS Name"), 3, [] { return program().osName; });
    log.line(QStringLiteral("System Type"), 3, [] {
        return Is64bit() ? QStringLiteral("64-bit Operating System")
                         : QStringLiteral("32-bit Operating System");
    });
    log.line(QStringLiteral("Processor Info"), 2, [] { return program().processorInfo; });
    log.line(QStringLiteral("Processor Description"), 2,
             [] { return program().processorDescription; });
    log.line(QStringLiteral("Processor Speed"), 2, [] { return program().processorSpeed; });
    // Owner and Company are read from the registry under this key when the line is written.
    log.line(QStringLiteral("Owner"), 3,
             [&] { return modINI::Registry_Read(versionKey, QStringLiteral("RegisteredOwner")); });
    log.line(QStringLiteral("Company"), 3, [&] {
        return modINI::Registry_Read(versionKey, QStringLiteral("RegisteredOrganization"));
    });
    log.indent(0);

    log.status(QStringLiteral("Logging Memory Details ..."));
    log.heading(QStringLiteral("== Memory Details =="), false);
    log.insert([] { return QStringLiteral("Physical Memory") + CrLf; });
    // Each memory group has its name at SectionIndent and its lines at GroupIndent, and the indent
    // goes back to SectionIndent before the next group name.
    log.indent(GroupIndent);
    log.line(QStringLiteral("Total Memory"), 2,
             [] { return memoryFigure(memoryStatus().Total(Physical)); });
    log.line(QStringLiteral("Available Memory"), 2,
             [] { return memoryFigure(memoryStatus().Available(Physical)); });
    log.line(QStringLiteral("Memory Load"), 2,
             [] { return QString::number(memoryStatus().Load()) + QLatin1Char('%'); });
    log.indent(SectionIndent);
    log.insert([] { return QStringLiteral("Virtual Memory") + CrLf; });
    log.indent(GroupIndent);
    log.line(QStringLiteral("Total Memory"), 2,
             [] { return memoryFigure(memoryStatus().Total(Virtual)); });
    log.line(QStringLiteral("Available Memory"), 2,
             [] { return memoryFigure(memoryStatus().Available(Virtual)); });
    log.indent(SectionIndent);
    log.insert([] { return QStringLiteral("Pagefile Memory") + CrLf; });
    log.indent(GroupIndent);
    log.line(QStringLiteral("Total Memory"), 2,
             [] { return memoryFigure(memoryStatus().Total(PageFile)); });
    log.line(QStringLiteral("Available Memory"), 2,
             [] { return memoryFigure(memoryStatus().Available(PageFile)); });
    log.indent(0);

    // The network waits of the footer (the connection check and the echo
    // page) share one budget, under the wait cursor: Close never hangs on a
    // server that is down or silent.
    QDeadlineTimer networkBudget(FooterNetworkBudgetMs);
    // remainingTime() is at most FooterNetworkBudgetMs, so it fits in an int. It reaches 0 once
    // the budget is spent, and ConnectionCheck then returns 0 at once.
    const auto remainingMs = [&] { return static_cast<int>(networkBudget.remainingTime()); };
    modErrorHandler::SetBusyPointer(true);
    // If anything leaves the function during the network steps, the guard still turns the wait
    // cursor off.
    auto restorePointer = qScopeGuard([] { modErrorHandler::SetBusyPointer(false); });
    qint64 contentLength = 0;
    // Pending messages are processed before the request, so the status text and the cursor are
    // shown while it waits.
    proc.step([&] {
        modErrorHandler::PumpMessages();
        contentLength = ConnectionCheck(remainingMs());
    });
    // Any Content-Length of 0 or below, including no answer or no header, counts as no connection.
    const bool connected = contentLength > 0;

    log.status(QStringLiteral("Logging Connection Details ..."));
    log.heading(QStringLiteral("== Connection Details =="), false);
    log.line(QStringLiteral("IP Address"), 3, [] { return IPAddressText(); });
    log.line(QStringLiteral("External IP Address"), 2,
             [&] { return connected ? GetExternalIP(remainingMs()) : NoConnection; });
    // Dismissing the guard and then restoring the cursor directly turns it off exactly once,
    // before the lines that need no network.
    restorePointer.dismiss();
    modErrorHandler::SetBusyPointer(false);
    log.line(QStringLiteral("Domain Name"), 2, [] { return DomainName(); });
    log.line(QStringLiteral("Domain\\User"), 3, [] { return modErrorHandler::DomainAndUser(); });
    log.indent(0);

    log.status(QStringLiteral("Logging ACCPAC Details ..."));
    // Without an opened session the whole section, with its heading and indent reset, is left out.
    if (facts.opened) {
        log.heading(QStringLiteral("== ACCPAC Details =="), false);
        log.line(QStringLiteral("Company Name"), 2, [&] { return facts.companyName; });
        log.line(QStringLiteral("Company ID"), 3, [&] { return facts.companyId; });
        log.line(QStringLiteral("User"), 4, [&] { return facts.userId; });
        log.line(QStringLiteral("Session Date"), 3, [&] { return numericDate(facts.sessionDate); });
        log.line(QStringLiteral("Version"), 3, [&] { return facts.version; });
        log.line(QStringLiteral("Product Series"), 2, [&] { return productSeries; });
        log.line(QStringLiteral("Database Series"), 2, [&] { return databaseSeries; });
        log.line(QStringLiteral("Programs Path"), 2, [&] { return facts.programsPath; });
        log.line(QStringLiteral("Shared Data Path"), 2, [&] { return facts.sharedDataPath; });
        log.line(QStringLiteral("Remote Connection"), 2,
                 [&] { return facts.remote ? QStringLiteral("Yes") : QStringLiteral("No"); });
        // The server name line appears only for a remote connection.
        if (facts.remote)
            log.line(QStringLiteral("Server Name"), 3, [&] { return facts.serverName; });
        log.indent(0);
    }

    log.status(QStringLiteral("Logging Database Details ..."));
    log.heading(QStringLiteral("== Database Details =="), false);
    // The database and office versions are not probed here. They come from program(), where the
    // start-up sequence stored them.
    log.line(QStringLiteral("MS-SQL Version"), 2,
             [] { return orNotInstalled(program().sqlServerVersion); });
    log.line(QStringLiteral("Pervasive Version"), 2,
             [] { return orNotInstalled(program().pervasiveVersion); });
    log.indent(0);

    log.status(QStringLiteral("Logging Crystal Details ..."));
    log.heading(QStringLiteral("== Crystal Details =="), false);
    log.line(QStringLiteral("Crystal Runtime"), 2, [] { return GetCrystalVersion(); });
    log.line(QStringLiteral("Crystal Reports"), 2, [] { return GetBusinessObjVersion(); });
    log.indent(0);

    log.status(QStringLiteral("Logging MS Office Details ..."));
    log.heading(QStringLiteral("== MS Office Details =="), false);
    // These four values are used as stored, so any text the start-up probes stored is printed as
    // it is.
    log.line(QStringLiteral("Excel Version"), 3, [] { return program().excelVersion; });
    log.line(QStringLiteral("Outlook Version"), 2, [] { return program().outlookVersion; });
    log.line(QStringLiteral("Access Version"), 2, [] { return program().accessVersion; });
    log.line(QStringLiteral("Word Version"), 3, [] { return program().wordVersion; });
    log.indent(0);

    // The timer line is written before the closing block, so its time covers the footer up to this
    // point.
    if (timers) {
        log.bold(false);
        log.insert([] {
            return rule('-') + detail(QStringLiteral("Logging Time"), 3,
                                      stopWatch().FormatElapsed() + TimeUnit);
        });
    }

    log.bold(true);
    log.insert([] { return rule('='); });
    log.insert([] {
        return QStringLiteral("This Session Log was created by ") + program_info::productName() +
               QStringLiteral(" from ") + program_info::companyName() + CrLf;
    });
    log.insert([] {
        return QStringLiteral("Website: ") +
               settings::serverAddress(settings::Server::Website).toString() + CrLf;
    });
    // The last rule has no CRLF, so the saved files end without a line break.
    log.insert([] { return QString(80, QLatin1Char('=')); });

    QString folder;
    // A logs folder that is missing and cannot be created raises PathNotFound with the path in
    // native form. If that step is ignored, the saves below are still tried, each as a step of its
    // own.
    proc.step([&] {
        folder = modErrorHandler::LogsFolder();
        if (!modErrorHandler::DirectoryExists(folder) && !modErrorHandler::CreateFolder(folder))
            raiseError(err::PathNotFound,
                       QStringLiteral("%1: %2").arg(standardDescription(err::PathNotFound),
                                                    QDir::toNativeSeparators(folder)));
    });
    QString base;
    // The name is taken from the time of saving, not the time the session started.
    proc.step(
        [&] { base = folder + QLatin1Char('/') + SessionLogBaseName(modErrorHandler::Now()); });
    // The same base name is used for both files, so the .log and .rtf of one session sit side by
    // side.
    proc.step([&] { host.pane().saveText(base + QStringLiteral(".log")); });
    proc.step([&] { host.pane().saveRtf(base + QStringLiteral(".rtf")); });
    proc.step([&] { host.pane().moveToStart(); });
}

// Codes not listed here, for example 3, give "", which leaves the Product Series value blank.
QString ProductSeriesText(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("Enterprise Series");
    case 2:
        return QStringLiteral("CGA");
    case 4:
        return QStringLiteral("Corporate Series");
    case 5:
        return QStringLiteral("Discovery Series");
    case 6:
        return QStringLiteral("Small Business Series");
    default:
        return {};
    }
}

// Codes not listed here, for example 1, give "", which leaves the Database Series value blank.
QString DatabaseSeriesText(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("Pervasive SQL");
    case 2:
        return QStringLiteral("Microsoft SQL");
    case 3:
        return QStringLiteral("IBM DB2");
    case 4:
        return QStringLiteral("Oracle");
    case 5:
        return QStringLiteral("Ingres");
    default:
        return {};
    }
}

qint64 ConnectionCheck(int timeoutMs) {
    // A spent or zero budget skips the request altogether and reports no connection.
    if (timeoutMs <= 0)
        return 0;
    // QUrl::resolved follows the standard relative-reference rules: the feed address must end in
    // "/" for its last path segment to be kept in front of "changelogs/ping.txt".
    const QUrl url = settings::serverAddress(settings::Server::UpdateFeed)
                         .resolved(QUrl(QStringLiteral("changelogs/ping.txt")));
    const platform::http::Response response = platform::http::get(
        url, {{QByteArrayLiteral("Ranges"), QByteArrayLiteral("bytes:0-")}}, timeoutMs);
    if (!response.transferred)
        return 0;
    // Trimmed first, so " 42 " is read as 42.
    const QByteArray length = response.header(QByteArrayLiteral("Content-Length")).trimmed();
    qsizetype digits = 0;
    // Only leading digits are counted, and at most 18 of them, so the value always fits in qint64.
    // "1234abc" gives 1234.
    while (digits < length.size() && digits < 18 && length[digits] >= '0' && length[digits] <= '9')
        ++digits;
    // A missing or non-numeric header gives no digits and returns 0, which the footer takes as no
    // connection.
    return digits == 0 ? 0 : length.left(digits).toLongLong();
}

QString SessionLogBaseName(const QDateTime& time) {
    // The acronym, "-Session-", then year, month, day, "-", and a 24-hour time down to the second.
    // Two saves within the same second give the same name.
    return modErrorHandler::Acronym + QStringLiteral("-Session-") +
           time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace modLogging
