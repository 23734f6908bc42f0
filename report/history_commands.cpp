/*
 * Runs the history commands: run takes exactly one of --snapshot, --snapshots, --forget, --compare
 * and --sod and calls its method. Every method reads its options through the parser and shares one
 * HistoryAccess, so the history is opened at most once, and only when a command needs it. For
 * --compare, resolve turns OLD and NEW into matrices whose rows are read on their own threads
 * while the company is read, and takeRows waits for them. Results go to the CSV, workbook and PDF
 * named, or as CSV to the standard output.
 */
#include "history_commands.h"

#include "export/table_print.h"
#include "history/audit_captions.h"
#include "history/compare.h"
#include "history/history_reports.h"
#include "history/history_store.h"
#include "history/report_sheet.h"
#include "history/sod_rules.h"
#include "history/window_commands.h"
#include "history_access.h"
#include "live_company.h"
#include "live_matrix.h"
#include "matrix_command.h"
#include "platform/accpac/database.h"
#include "platform/local_time.h"
#include "platform/machine.h"
#include "platform/output_target.h"
#include "platform/run_error.h"
#include "security/matrix_csv.h"
#include "security/security_tables.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <future>
#include <unistd.h>

namespace report {

using namespace history;

namespace {

using Matrix = LiveMatrix;

// Lives for one command; it holds references to the parser and dialogs, so both must outlive it.
class Commands {
public:
    Commands(const QCommandLineParser& parser, ConsoleDialogs& dialogs)
        : p_(parser), dialogs_(dialogs) {}

    int run();

private:
    QString value(const char* name) const { return p_.value(QString::fromLatin1(name)); }
    bool isSet(const char* name) const { return p_.isSet(QString::fromLatin1(name)); }

    // Thin wrappers so each command reads a setting or the history in the same way.
    QString setting(const std::function<QString()>& read) { return settingOrFail(read); }
    QString historyAddress() { return history_.address(); }
    bool historyExists() { return history_.exists(); }
    QString historyDisplay() { return history_.display(); }
    HistoryStore& store() { return history_.store(); }

    // The company's matrix for the command line's selection, or for like's
    // where the command line names none.
    Matrix live(const MatrixSource* like = nullptr, bool keepTable = false);
    // The same, as runs for comparing.
    LiveRuns liveRuns(const MatrixSource* like);
    // The users and module of the command line, or like's where it names none.
    struct Selection {
        // Empty strings are passed on as given to the company read.
        QString from, to, module;
    };
    Selection selection(const MatrixSource* like) const;
    // OLD or NEW of --compare: a snapshot ID, a date or a CSV file. What it
    // is, and any refusal of the name, is settled here; its rows are read on
    // another thread meanwhile, and taken with takeRows.
    struct Pending {
        // Its source is filled at once; its rows come from the future.
        Matrix matrix; // without its rows
        std::future<MatrixRows> rows;
    };
    Pending resolve(const QString& text, const QString& companyId);
    // The rows of a matrix resolve started reading; a file that cannot be
    // read ends the command.
    static Matrix takeRows(Pending& pending);
    void writeTable(const MemoryTable& table, const std::function<void(const QString&)>& xlsx,
                    const print::TitleBlock& title, const QString& what);

    int snapshot();
    int snapshots();
    bool confirmed(const QString& what);
    int forget();
    int compare();
    int duties();

    const QCommandLineParser& p_;
    ConsoleDialogs& dialogs_;
    // Initialised from value, which reads p_; p_ is declared first, so it is set before this
    // member is.
    HistoryAccess history_{value("history")};
};

// With like covering users A to Z in module GL and only --module AP given, the result is A, Z, AP.
Commands::Selection Commands::selection(const MatrixSource* like) const {
    // Compared with a snapshot, the company is read for the snapshot's
    // selection unless the command line names another.
    const auto choice = [&](const char* option, const QString& kept) {
        // to and module take like's value only when it is not empty and the option was not given.
        return like && !kept.isEmpty() && !isSet(option) ? kept : value(option);
    };
    // from takes like's value whenever --from is not given, even an empty one.
    return {like && !isSet("from") ? like->fromUser : value("from"),
            choice("to", like ? like->toUser : QString()),
            choice("module", like ? like->module : QString())};
}

Matrix Commands::live(const MatrixSource* like, bool keepTable) {
    const Selection s = selection(like);
    // keepTable is passed through unchanged.
    return readLiveMatrix(dialogs_, s.from, s.to, s.module, keepTable);
}

LiveRuns Commands::liveRuns(const MatrixSource* like) {
    const Selection s = selection(like);
    return readLiveRuns(dialogs_, s.from, s.to, s.module);
}

Commands::Pending Commands::resolve(const QString& text, const QString& companyId) {
    // Up to 15 digits, so toLongLong below cannot overflow.
    static const QRegularExpression idRe(QStringLiteral("^\\d{1,15}$"));
    static const QRegularExpression dateRe(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    std::optional<SnapshotInfo> info;
    if (idRe.match(text).hasMatch()) {
        // A SQLite history that is not there is not opened; the ID is then reported missing.
        if (historyExists())
            info = store().find(text.toLongLong());
        if (!info)
            fail(QStringLiteral("there is no snapshot %1 in %2").arg(text, historyDisplay()),
                 WrongArgument);
    } else if (dateRe.match(text).hasMatch()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        // The pattern checks only the shape; a text such as month 13 matches it and is refused
        // here.
        if (!date.isValid())
            fail(QStringLiteral("%1 is not a date").arg(text), WrongArgument);
        if (historyExists())
            info = store().latestOnOrBefore(date, companyId);
        // The " of COMPANY" part is left out when no company ID was given.
        if (!info)
            fail(QStringLiteral("no snapshot%1 was taken on or before %2 (history %3)")
                     .arg(companyId.isEmpty() ? QString()
                                              : QStringLiteral(" of ") + terminalSafe(companyId),
                          text, historyDisplay()),
                 WrongArgument);
    } else {
        // A file named that is not there is a wrong argument, as for every
        // command; one that is there but is no matrix fails as it is read.
        const QFileInfo file(text);
        // A missing, folder or unreadable name is refused before any thread starts.
        if (!file.exists() || file.isDir() || !file.isReadable())
            fail(QStringLiteral("%1 is no snapshot ID, date or readable file")
                     .arg(terminalSafe(text)),
                 WrongArgument);
        Pending m;
        m.matrix.source.label = QFileInfo(text).fileName();
        m.matrix.source.when = QFileInfo(text).lastModified().toUTC();
        // std::launch::async starts the read on a new thread at once; text is captured by copy.
        m.rows = std::async(std::launch::async, [text] { return readMatrixCsv(text); });
        return m;
    }
    Pending m;
    // The label and the selection come from the snapshot's record, so the company can later be
    // read for the same users and module.
    m.matrix.source = {QStringLiteral("snapshot %1").arg(info->id),
                       info->takenAt,
                       info->companyId,
                       info->companyName,
                       info->fromUser,
                       info->toUser,
                       info->module};
    // A connection of its own: a database connection serves only the thread
    // that opened it.
    m.rows = std::async(std::launch::async, [address = historyAddress(), id = info->id] {
        // Opened on the reading thread from the address captured by copy, and closed when the
        // thread's read ends.
        HistoryStore own(address);
        return std::move(own.read(id).matrix);
    });
    return m;
}

Matrix Commands::takeRows(Pending& pending) {
    Matrix m = std::move(pending.matrix);
    // get waits for the reading thread and rethrows what it threw, so a read failure surfaces
    // here; a future can be taken only once.
    m.rows = pending.rows.get();
    return m;
}

// Writes the CSV, then the workbook through xlsx, then the PDF, for each one named; with none
// named the CSV goes to -, the standard output.
void Commands::writeTable(const MemoryTable& table, const std::function<void(const QString&)>& xlsx,
                          const print::TitleBlock& title, const QString& what) {
    const QString csvFile = value("csv");
    const QString xlsxFile = value("xlsx");
    const QString pdfFile = value("pdf");
    try {
        if (!csvFile.isEmpty())
            security::saveCsv(table, csvFile, csvOptions(p_));
        if (!xlsxFile.isEmpty())
            xlsx(xlsxFile);
        if (!pdfFile.isEmpty())
            modExport::WritePdf(pdfFile, table, title);
        if (csvFile.isEmpty() && xlsxFile.isEmpty() && pdfFile.isEmpty())
            security::saveCsv(table, QStringLiteral("-"), csvOptions(p_));
    } catch (const RunError& error) {
        // Any RunError from the three writes ends the command, naming what.
        fail(QStringLiteral("%1 was not written: %2").arg(what, error.description()));
    }
}

int Commands::snapshot() {
    // Reading the address first makes an unreadable settings file fail before the company is read.
    historyAddress(); // a settings file that cannot be read fails before the work
    const SnapshotInfo info =
        keepSnapshot(store(), live(nullptr, !value("csv").isEmpty() || !value("xlsx").isEmpty()));
    const QString kept = QStringLiteral("snapshot %1 of %2 (%3 rows) was kept in %4")
                             .arg(info.id)
                             .arg(terminalSafe(info.companyId))
                             .arg(info.rowCount)
                             .arg(store().display());
    // The snapshot stays whatever happens to the files: say so, so that a
    // retry does not keep it twice.
    const auto write = [&](const QString& what, const std::function<void()>& writeFile) {
        try {
            writeFile();
        } catch (const RunError& error) {
            // The failure names the kept snapshot so that a retry does not keep it again.
            fail(QStringLiteral("%1, but %2 was not written: %3. The snapshot stays: do not "
                                "keep it again")
                     .arg(kept, what, error.description()));
        }
    };
    if (!value("csv").isEmpty())
        write(QStringLiteral("the CSV"),
              [&] { security::saveCsv(modADO::securityTable(), value("csv"), csvOptions(p_)); });
    if (!value("xlsx").isEmpty())
        write(QStringLiteral("the workbook"), [&] {
            modExport::WriteOptions options;
            // An existing workbook at that path is replaced.
            options.replaceExisting = true;
            modExport::WriteWorkbook(value("xlsx"),
                                     {info.companyName, info.fromUser, info.toUser, info.module,
                                      info.companyId, info.takenBy},
                                     options);
        });
    const QString message = QStringLiteral("Kept snapshot %1 of %2: %3 rows, in %4 (SHA-256 of "
                                           "the rows %5)\n")
                                .arg(info.id)
                                .arg(terminalSafe(info.companyId))
                                .arg(info.rowCount)
                                .arg(store().display(), info.rowsSha256);
    // When a file goes to -, the message goes to the error stream so it does not mix with the
    // data.
    if (value("csv") == QLatin1String("-") || value("xlsx") == QLatin1String("-"))
        errorStream() << message << Qt::flush;
    else
        print(message, QStringLiteral("this message"), kept);
    return 0;
}

int Commands::snapshots() {
    // Listing never creates a history that is not there.
    const bool exists = historyExists();
    // Nothing is opened when the history is not there; the list is then empty.
    const QList<SnapshotInfo> all = exists ? store().list() : QList<SnapshotInfo>();
    const QList<ForgottenSnapshot> forgotten =
        exists && isSet("all") ? store().forgotten() : QList<ForgottenSnapshot>();
    const QString what = QStringLiteral("the list of snapshots");
    QString text;
    if (all.isEmpty()) {
        text = QStringLiteral("No snapshots are kept in %1\n").arg(historyDisplay());
    } else {
        // A negative field width pads on the right and a positive one on the left, so ID 42 shows
        // as four spaces then 42, and names line up left.
        text = QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9\n")
                   .arg(QStringLiteral("ID"), 6)
                   .arg(QStringLiteral("Taken"), -23)
                   .arg(QStringLiteral("Company"), -8)
                   .arg(QStringLiteral("Users"), -21)
                   .arg(QStringLiteral("Module"), -6)
                   .arg(QStringLiteral("Rows"), 9)
                   .arg(QStringLiteral("By"), -8)
                   .arg(QStringLiteral("SHA-256 of the rows"), -64)
                   .arg(QStringLiteral("Database"));
        for (const SnapshotInfo& s : all)
            text += QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9\n")
                        .arg(s.id, 6)
                        .arg(platform::shownWithZone(s.takenAt), -23)
                        .arg(terminalSafe(s.companyId), -8)
                        .arg(terminalSafe(s.fromUser + QStringLiteral("-") + s.toUser), -21)
                        .arg(terminalSafe(s.module), -6)
                        .arg(s.rowCount, 9)
                        .arg(terminalSafe(s.takenBy), -8)
                        .arg(s.rowsSha256.isEmpty() ? QStringLiteral("(not recorded)")
                                                    : terminalSafe(s.rowsSha256),
                             -64)
                        .arg(s.companyDatabase.isEmpty() ? QStringLiteral("(not recorded)")
                                                         : terminalSafe(s.companyDatabase));
    }
    // The forgotten part is listed only with --all, even when empty.
    if (isSet("all")) {
        if (forgotten.isEmpty())
            text += QStringLiteral("No snapshot was forgotten\n");
        else
            text += QStringLiteral("Forgotten:\n");
        for (const ForgottenSnapshot& f : forgotten)
            text += QStringLiteral("%1  taken %2 of %3 (%4 rows, SHA-256 %5), forgotten %6 by "
                                   "%7 on %8\n")
                        .arg(f.snapshot.id, 6)
                        .arg(platform::shownWithZone(f.snapshot.takenAt),
                             terminalSafe(f.snapshot.companyId))
                        .arg(f.snapshot.rowCount)
                        .arg(f.snapshot.rowsSha256.isEmpty() ? QStringLiteral("not recorded")
                                                             : terminalSafe(f.snapshot.rowsSha256),
                             platform::shownWithZone(f.forgottenAt), terminalSafe(f.forgottenBy),
                             terminalSafe(f.forgottenOn));
    }
    print(text, what);
    return 0;
}

// Forgetting cannot be undone: on a terminal it is confirmed by typing yes,
// elsewhere only --yes lets it go ahead.
bool Commands::confirmed(const QString& what) {
    // --yes skips the question even on a terminal.
    if (isSet("yes"))
        return true;
    // With stdin not a terminal, e.g. a pipe or scheduled job, only --yes can go ahead.
    if (isatty(STDIN_FILENO) != 1)
        fail(QStringLiteral("--forget asks before it forgets, and there is no terminal to ask "
                            "on: add --yes to forget %1")
                 .arg(what),
             WrongArgument);
    errorStream() << "Forget " << what
                  << "? It cannot be brought back. Type yes to forget it: " << Qt::flush;
    QTextStream in(stdin);
    // An empty line, or end of input, counts as no.
    const QString answer = in.readLine().trimmed();
    // yes or y in any case confirms; any other answer declines.
    return answer.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
           answer.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0;
}

int Commands::forget() {
    bool ok = false;
    const qint64 id = value("forget").toLongLong(&ok);
    // Text such as abc, 0 or -3 is refused before the history is opened.
    if (!ok || id <= 0)
        fail(QStringLiteral("--forget needs a snapshot ID (see --snapshots)"), WrongArgument);
    // Without a history there is nothing to forget; it is reported missing and not created.
    const std::optional<SnapshotInfo> info =
        historyExists() ? store().find(id) : std::optional<SnapshotInfo>();
    if (!info)
        fail(QStringLiteral("there is no snapshot %1 in %2").arg(id).arg(historyDisplay()),
             WrongArgument);
    const QString forgotten =
        QStringLiteral("snapshot %1 of %2 taken %3 (%4 rows)")
            .arg(id)
            .arg(terminalSafe(info->companyId), platform::shownWithZone(info->takenAt))
            .arg(info->rowCount);
    // Declining is not an error: the command ends with 0.
    if (!confirmed(forgotten)) {
        errorStream() << "Nothing was forgotten" << Qt::endl;
        return 0;
    }
    // A false result from forget is reported as a missing snapshot.
    if (!store().forget(id, platform::machine::userName(), platform::machine::hostName()))
        fail(QStringLiteral("there is no snapshot %1 in %2").arg(id).arg(historyDisplay()));
    // The message says how the record of it can be listed.
    print(QStringLiteral("Forgot %1; a record of it is kept (--snapshots --all)\n").arg(forgotten),
          QStringLiteral("this message"), QStringLiteral("%1 was forgotten").arg(forgotten));
    return 0;
}

int Commands::compare() {
    // OLD is the value of --compare; NEW, if any, is the only positional argument.
    const QStringList rest = p_.positionalArguments();
    if (rest.size() > 1)
        fail(QStringLiteral("--compare takes OLD and at most one NEW"), WrongArgument);
    // Compared with the company, a date finds the signed-on company's latest snapshot; with NEW
    // given, OLD's date is not limited to a company.
    Pending pendingOlder = resolve(value("compare"), rest.isEmpty() ? signOnOrFail() : QString());
    const auto warnOfMismatch = [](const MatrixSource& older, const MatrixSource& newer) {
        // The company warning needs both IDs known; comparing never stops on it.
        if (!older.companyId.isEmpty() && !newer.companyId.isEmpty() &&
            older.companyId != newer.companyId)
            errorStream() << "quorvane-report: warning: comparing company "
                          << terminalSafe(older.companyId) << " with company "
                          << terminalSafe(newer.companyId) << Qt::endl;
        // The coverage warning needs a module on the older side; a CSV file has none, so it is
        // skipped.
        if (!older.module.isEmpty() && !newer.module.isEmpty() &&
            (older.fromUser != newer.fromUser || older.toUser != newer.toUser ||
             older.module != newer.module))
            errorStream() << "quorvane-report: warning: the two matrices cover different users or "
                             "modules; rows outside the common part show as added or removed"
                          << Qt::endl;
    };
    // The company, or NEW, is read while the older matrix is. A file or
    // snapshot that cannot be read ends the command when its rows are taken;
    // should the company fail as well, that is what is reported.
    Matrix older;
    MatrixSource newerSource;
    Comparison comparison;
    if (rest.isEmpty()) {
        const MatrixSource& olderSource = pendingOlder.matrix.source;
        // The company is read for the older snapshot's selection only when that has a module;
        // otherwise the command line's selection is used.
        const LiveRuns company = liveRuns(olderSource.module.isEmpty() ? nullptr : &olderSource);
        // Taken after the company read, so both reads overlap and a company failure is what ends
        // the command first.
        older = takeRows(pendingOlder);
        newerSource = company.source;
        warnOfMismatch(older.source, newerSource);
        comparison = compareMatrices(older.rows, company.runs);
    } else {
        // NEW's date is looked up for OLD's company when OLD has one.
        Pending pendingNewer = resolve(rest.first(), pendingOlder.matrix.source.companyId);
        // OLD is waited for first, so its failure is reported before NEW's.
        older = takeRows(pendingOlder); // the older's refusal first
        const Matrix newer = takeRows(pendingNewer);
        newerSource = newer.source;
        warnOfMismatch(older.source, newerSource);
        comparison = compareMatrices(older.rows, newer.rows);
    }
    MemoryTable table;
    // The table feeds every output, so the CSV, workbook and PDF hold the same rows.
    fillComparisonTable(comparison, table);
    writeTable(
        table,
        [&](const QString& path) {
            // The workbook also names both sources.
            writeComparisonWorkbook(path, table, older.source, newerSource, true);
        },
        comparisonPrintTitle(older.source, newerSource, comparison.added, comparison.removed),
        QStringLiteral("the comparison"));
    // The summary goes to the error stream, leaving the standard output for a CSV sent there.
    errorStream() << "Compared " << terminalSafe(describe(older.source)) << " with "
                  << terminalSafe(describe(newerSource)) << ": " << comparison.added
                  << " rows added, " << comparison.removed << " removed" << Qt::endl;
    return 0;
}

int Commands::duties() {
    // An empty --sod, as with --sod "", falls back to the setting.
    QString rulesFile = value("sod");
    if (rulesFile.isEmpty())
        rulesFile = setting([] { return modHistory::SodRulesSetting(); });
    if (rulesFile.isEmpty())
        fail(QStringLiteral("--sod needs a rules file, or the setting [History] SodRules"),
             WrongArgument);
    // The company is read before the rules, which are checked against its rights.
    Matrix m = live();
    const std::optional<SodRules> rules = readRulesOrFail(rulesFile, m.rights, dialogs_);

    // The conflicts go to the CSV as they are found, so that memory stays at
    // what the matrix needs however many there are. A workbook holds one
    // sheet of them: they are counted before anything is written.
    const QString xlsxFile = value("xlsx");
    const QString pdfFile = value("pdf");
    // A CSV to standard output is chosen only when no output at all was named.
    const QString csvFile = value("csv").isEmpty() && xlsxFile.isEmpty() && pdfFile.isEmpty()
                                ? QStringLiteral("-")
                                : value("csv");
    const QList<SodRule>& list = rules->rules;
    qint64 conflicts = 0;
    try {
        if (!xlsxFile.isEmpty()) {
            // A first pass only counts, so a workbook that would overflow fails before any file is
            // started.
            forEachConflict(list, m.rows, [&](const Conflict&) { ++conflicts; });
            const int limit = reportSheetRowLimit();
            // With a limit L, L + 1 conflicts end the command and nothing is written; exactly L
            // still fits.
            if (conflicts > limit)
                fail(QStringLiteral("the duty check found %1 conflicts, more than the %2 a "
                                    "worksheet holds; nothing was written (--csv takes any "
                                    "number)")
                         .arg(conflicts)
                         .arg(limit));
        }
        if (!csvFile.isEmpty()) {
            // The output is staged straight to streams, and the rows reach it one by one.
            platform::OutputFile output(platform::OutputTarget::inspect(csvFile),
                                        platform::OutputFile::Staging::StraightToStreams);
            MemoryTable layout;
            defineConflictTable(layout);
            security::CsvOptions options = csvOptions(p_);
            options.name = output.target().displayName();
            security::CsvStream stream(layout, output.device(), options);
            // Counted again as written, so the total printed matches the CSV.
            conflicts = 0;
            forEachConflict(list, m.rows, [&](const Conflict& c) {
                stream.addRow(conflictRow(c, list, m.rows));
                ++conflicts;
            });
            stream.finish();
            // Committed only after finish, once every row has gone to the stream.
            output.commit();
        }
        if (!xlsxFile.isEmpty() || !pdfFile.isEmpty()) {
            MemoryTable table;
            // For the workbook and PDF the whole table is built in memory; its row count then
            // becomes the total.
            checkDuties(list, m.rows, table);
            conflicts = table.rowCount();
            if (!xlsxFile.isEmpty())
                writeDutiesWorkbook(xlsxFile, table, m.source, int(list.size()), true);
            if (!pdfFile.isEmpty())
                modExport::WritePdf(pdfFile, table,
                                    dutiesPrintTitle(m.source, int(list.size()), table.rowCount()),
                                    std::nullopt, auditCaption);
        }
    } catch (const RunError& error) {
        fail(QStringLiteral("the result of the duty check was not written: %1")
                 .arg(error.description()));
    }
    // The summary goes to the error stream, as for --compare.
    errorStream() << "Checked " << list.size() << " rules against " << m.rows.rowCount()
                  << " rows: " << conflicts << " conflicts" << Qt::endl;
    return 0;
}

int Commands::run() {
    QStringList given;
    // All five are looked at so that a combination can be named in full.
    for (const char* name : {"snapshot", "snapshots", "forget", "compare", "sod"})
        if (isSet(name))
            given << QStringLiteral("--") + QString::fromLatin1(name);
    // -1 tells the caller that no history command was given, so it can try the others.
    if (given.isEmpty())
        return -1;
    // E.g. --snapshot and --sod gives "--snapshot and --sod cannot be combined".
    if (given.size() > 1)
        fail(QStringLiteral("%1 cannot be combined").arg(given.join(QStringLiteral(" and "))),
             WrongArgument);
    // Only --compare takes a positional argument (NEW); any other command refuses one.
    if (!isSet("compare") && !p_.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(p_.positionalArguments().first()),
             WrongArgument);
    // A run error or a library's failure ends the command in report::run.
    if (isSet("snapshot"))
        return snapshot();
    if (isSet("snapshots"))
        return snapshots();
    if (isSet("forget"))
        return forget();
    if (isSet("compare"))
        return compare();
    // Reached only with --sod set, since exactly one option remains.
    return duties();
}

} // namespace

void addHistoryOptions(QCommandLineParser& parser) {
    // Options with a value name (ID, OLD, FILE, DATABASE) take a value; the rest are flags.
    parser.addOptions({
        {QStringLiteral("snapshot"),
         QStringLiteral("Keep the matrix as a dated snapshot in the history database.")},
        {QStringLiteral("snapshots"), QStringLiteral("List the snapshots kept.")},
        {QStringLiteral("forget"),
         QStringLiteral("Remove snapshot ID from the history, keeping a record of it; asks on a "
                        "terminal."),
         QStringLiteral("ID")},
        {QStringLiteral("yes"), QStringLiteral("Forget without asking.")},
        {QStringLiteral("all"),
         QStringLiteral("With --snapshots, list the forgotten snapshots too.")},
        {QStringLiteral("compare"),
         QStringLiteral("Rows added and removed since OLD (snapshot ID, YYYY-MM-DD or a CSV file); "
                        "give NEW as the next argument, else the company is compared."),
         QStringLiteral("OLD")},
        {QStringLiteral("sod"),
         QStringLiteral("List who breaks the segregation-of-duties rules of FILE (\"\": the "
                        "setting [History] SodRules)."),
         QStringLiteral("FILE")},
        {QStringLiteral("history"),
         QStringLiteral("The history database (SQLite file or postgresql:// URL; default: the "
                        "setting [History] Database, else QuorvaneHistory.sqlite in the "
                        "program's data folder)."),
         QStringLiteral("DATABASE")},
    });
}

int runHistoryCommands(const QCommandLineParser& parser) {
    ConsoleDialogs dialogs;
    // The guard is given these dialogs for as long as the commands run; the same object goes to
    // Commands, which passes it to the reads.
    platform::DialogsGuard guard(&dialogs);
    return Commands(parser, dialogs).run();
}

} // namespace report
