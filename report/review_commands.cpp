/*
 * Runs the access-review commands: start a review from the live company, import a reviewer's
 * decisions, apply the revocations, list the reviews and report the decisions. runReviewCommands
 * installs console dialogs and builds a ReviewCommands. Its run returns -1 when no review option
 * is set, so the caller tries other commands; otherwise it checks the mix of options and calls
 * exactly one handler. The handlers share the history named by --history and a review store made
 * from it on first use. Every error ends through fail, with an exit status chosen at the point of
 * failure.
 */
#include "review_commands.h"

#include "export/table_print.h"
#include "history/review_campaign.h"
#include "history/review_file.h"
#include "history/review_report.h"
#include "history/review_rows.h"
#include "history/review_store.h"
#include "history_access.h"
#include "live_company.h"
#include "live_matrix.h"
#include "matrix_command.h"
#include "platform/accpac/auth_maintenance.h"
#include "platform/local_time.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/matrix_csv.h"
#include "security/memory_table.h"

#include <QCommandLineParser>

namespace report {

using namespace history;

namespace {

// Holds the parsed options and the history for one run. Each handler reads its options through
// value and isSet, and gives its result with print.
class ReviewCommands {
public:
    ReviewCommands(const QCommandLineParser& parser, ConsoleDialogs& dialogs)
        : p_(parser), dialogs_(dialogs) {}

    int run();

private:
    QString value(const char* name) const { return p_.value(QString::fromLatin1(name)); }
    bool isSet(const char* name) const { return p_.isSet(QString::fromLatin1(name)); }
    HistoryStore& store() { return history_.store(); }
    // Made on first use from the store of history_. list, apply and reviewOrFail ask
    // history_.exists() first, so a history that is not there is answered as having no reviews.
    ReviewStore& reviews() {
        if (!reviews_)
            reviews_ = std::make_unique<ReviewStore>(store());
        return *reviews_;
    }
    // The review of an ID on the command line; ends the command when there
    // is none.
    ReviewInfo reviewOrFail(const QString& text, const char* option);

    int start();
    int import();
    int apply();
    int list();
    int reportDecisions();

    const QCommandLineParser& p_;
    ConsoleDialogs& dialogs_;
    // Initialised from the parser, which relies on p_ being declared above it: members are
    // initialised in declaration order.
    HistoryAccess history_{value("history")};
    std::unique_ptr<ReviewStore> reviews_;
};

// A revocation's text with control characters escaped, for the per-row lines of --review-apply.
QString rowText(const ReviewRow& r) {
    return terminalSafe(revocationText(r));
}

ReviewInfo ReviewCommands::reviewOrFail(const QString& text, const char* option) {
    bool ok = false;
    // Anything but a whole positive number, such as "0", "-3" or "12a", is a wrong argument before
    // the history is consulted.
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        fail(
            QStringLiteral("%1 needs a review ID (see --reviews)").arg(QString::fromLatin1(option)),
            WrongArgument);
    // A missing history is treated like a missing review: both end with WrongArgument, naming the
    // history.
    std::optional<ReviewInfo> info = history_.exists() ? reviews().find(id) : std::nullopt;
    if (!info)
        fail(QStringLiteral("there is no review %1 in %2").arg(id).arg(history_.display()),
             WrongArgument);
    return *info;
}

int ReviewCommands::start() {
    const QString path = value("review-start");
    if (path.isEmpty())
        fail(QStringLiteral("--review-start needs a file to write"), WrongArgument);
    // The call is made only for its failure; its result is discarded.
    history_.address(); // a settings file that cannot be read fails before the work
    // The company is signed on and the selection read from --from, --to and --module before the
    // review file is written. startReview gets the range as the host holds it, not the raw option
    // text.
    LiveCompany company(dialogs_, value("from"), value("to"), value("module"));
    ReviewInfo info;
    try {
        info = startReview(reviews(),
                           {company.host().fromUser(), company.host().toUser(), company.module()},
                           value("reviewer"), path, workbookRowLimit());
    } catch (const RunError& error) {
        fail(error.description());
    }
    const QString message =
        QStringLiteral("Started review %1 of %2: %3 authorisations of the users %4 to %5 (%6), "
                       "for %7, in %8 (SHA-256 of the rows %9)\n")
            .arg(info.id)
            .arg(terminalSafe(info.companyId))
            .arg(info.rowCount)
            .arg(info.fromUser.isEmpty() ? QStringLiteral("the first")
                                         : terminalSafe(info.fromUser),
                 terminalSafe(info.toUser), terminalSafe(info.module),
                 info.reviewer.isEmpty() ? QStringLiteral("no named reviewer")
                                         : terminalSafe(info.reviewer),
                 history_.display(), info.rowsSha256);
    // A review with no rows is not refused; only a warning is added on standard error.
    if (info.rowCount == 0)
        errorStream() << "quorvane-report: warning: no user in the range holds an authorisation"
                      << Qt::endl;
    // With "-" as the file, standard output is left alone and the message goes to standard error,
    // without the write check print makes.
    if (path == QLatin1String("-"))
        errorStream() << message << Qt::flush;
    else
        print(message, QStringLiteral("this message"),
              QStringLiteral("review %1 was started").arg(info.id));
    return Done;
}

int ReviewCommands::import() {
    const QString path = value("review-import");
    FilledFile file;
    try {
        // A file that cannot be read is a wrong argument. Its description is escaped like any
        // other text from outside.
        file = readReviewFile(path);
    } catch (const RunError& error) {
        fail(terminalSafe(error.description()), WrongArgument);
    }
    // Prints each problem on its own line, prefixed by the file, then ends with WrongArgument. It
    // never returns, because fail throws.
    const auto refuse = [&](const QStringList& problems) {
        for (const QString& problem : problems)
            errorStream() << "quorvane-report: " << terminalSafe(path) << ": "
                          << terminalSafe(problem) << Qt::endl;
        fail(QStringLiteral("%1 was refused; nothing was recorded").arg(terminalSafe(path)),
             WrongArgument);
    };
    // Problems found while reading the file refuse it before the history is looked at, so nothing
    // is recorded.
    if (!file.problems.isEmpty())
        refuse(file.problems);
    // Unlike a missing review ID, a missing history here ends with Failed, the default code of
    // fail.
    if (!history_.exists())
        fail(QStringLiteral("there are no reviews in %1").arg(history_.display()));
    std::optional<qint64> given;
    // --review, when given, is checked as a review ID before the decisions are imported.
    if (isSet("review"))
        given = reviewOrFail(value("review"), "--review").id;
    DecisionsImport imported;
    try {
        imported =
            importDecisions(reviews(), path, file, given,
                            isSet("reviewer") ? std::optional(value("reviewer")) : std::nullopt,
                            history_.display());
    } catch (const RunError& error) {
        fail(error.description());
    }
    // Problems found while matching the file against the review also refuse the whole file, with
    // the same messages and exit.
    if (imported.refused())
        refuse(imported.problems);
    const ReviewInfo& info = imported.review;
    const ReviewImport& record = imported.record;
    QString text = QStringLiteral("Imported the decisions of review %1 from %2 (SHA-256 %3): %4 "
                                  "to keep, %5 to revoke, %6 not reviewed\n")
                       .arg(info.id)
                       .arg(terminalSafe(record.fileName), record.fileSha256)
                       .arg(imported.kept)
                       .arg(imported.revoked)
                       .arg(imported.notReviewed);
    // Rows offered but absent from the file are counted apart; they stay not reviewed.
    if (imported.missing > 0)
        text += QStringLiteral("%1 rows offered are not in the file: they stay not reviewed\n")
                    .arg(imported.missing);
    text += QStringLiteral("review %1\n").arg(info.id);
    print(text, QStringLiteral("this message"),
          QStringLiteral("the decisions of review %1 were recorded").arg(info.id));
    return Done;
}

int ReviewCommands::apply() {
    const QStringList rest = p_.positionalArguments();
    // The review ID comes as the one optional positional argument.
    if (rest.size() > 1)
        fail(QStringLiteral("--review-apply takes at most one review ID"), WrongArgument);
    ReviewInfo info;
    if (!rest.isEmpty()) {
        info = reviewOrFail(rest.first(), "--review-apply");
    } else {
        // Without an ID, the latest review with imported decisions is taken and then looked up
        // again through reviewOrFail, so both paths get the same checks.
        const std::optional<qint64> latest =
            history_.exists() ? reviews().latestImported() : std::nullopt;
        if (!latest)
            fail(QStringLiteral("no review in %1 has imported decisions").arg(history_.display()));
        info = reviewOrFail(QString::number(*latest), "--review-apply");
    }
    if (!info.lastImport)
        fail(QStringLiteral("review %1 has no decisions yet: import them with --review-import")
                 .arg(info.id));
    // A review already applied is described and not applied again. The exit is Done, so repeating
    // the command changes nothing and still succeeds.
    if (info.applied) {
        print(QStringLiteral("Review %1 was applied on %2 by %3 (snapshots %4 before and %5 "
                             "after); nothing more was done\n")
                  .arg(info.id)
                  .arg(platform::shownWithZone(info.applied->appliedAt),
                       terminalSafe(info.applied->appliedBy))
                  .arg(info.applied->beforeSnapshot)
                  .arg(info.applied->afterSnapshot),
              QStringLiteral("this message"));
        return Done;
    }
    // The sign-on comes after the history checks, so a review that cannot be applied is refused
    // without connecting.
    signOnOrFail();
    try {
        // Any run error from the check of the signed-on company against the review ends with
        // WrongArgument, not Failed.
        requireReviewedCompany(info);
    } catch (const RunError& error) {
        fail(terminalSafe(error.description()), WrongArgument);
    }
    const accpac::Session& session = modACCPAC::connection().session;
    accpac::AuthMaintenance maintenance(modACCPAC::connection().viewLink.database(),
                                        session.userId());
    // The edit right is checked before the dry-run branch, so --dry-run needs it as well.
    if (!maintenance.canEdit())
        fail(QStringLiteral("%1 does not hold the right ASGROUPS that changing authorisations "
                            "needs; nothing was removed")
                 .arg(terminalSafe(session.userId())),
             MissingRights);

    if (isSet("dry-run")) {
        QString text;
        // present is summed from a bool: 5 planned rows with 3 present print "3 would be removed,
        // 2 are already gone".
        int present = 0;
        const QList<PlannedRevocation> planned = plannedRevocations(reviews(), info, maintenance);
        for (const PlannedRevocation& p : planned) {
            present += p.present;
            text +=
                (p.present ? QStringLiteral("Would remove  ") : QStringLiteral("Already gone  ")) +
                rowText(p.row.row) + QLatin1Char('\n');
        }
        text += QStringLiteral("Review %1: %2 authorisations would be removed, %3 are already "
                               "gone; nothing was changed\n")
                    .arg(info.id)
                    .arg(present)
                    .arg(planned.size() - present);
        print(text, QStringLiteral("the list"));
        return Done;
    }

    const QString done = QStringLiteral("the authorisations marked Revoke in review %1 were "
                                        "removed")
                             .arg(info.id);
    // The snapshot after the removal ends the command when it cannot be
    // read; what was done is said first.
    bool afterRemoval = false; // the first snapshot is taken before it
    // applyReview is handed this function for its snapshots. afterRemoval becomes true only after
    // the first snapshot has been kept, so only a failure of a later one prints the note that the
    // removal already happened. The Exit is then rethrown unchanged.
    const auto snapshot = [&] {
        try {
            const SnapshotInfo kept = keepSnapshot(
                store(), readLiveMatrix(dialogs_, info.fromUser, info.toUser, info.module));
            afterRemoval = true;
            return kept;
        } catch (const Exit&) {
            if (afterRemoval)
                errorStream() << "quorvane-report: " << done
                              << ", but the snapshot after could not be kept. Apply it again to "
                                 "record it: nothing more will be removed"
                              << Qt::endl;
            throw;
        }
    };
    AppliedReview applied;
    try {
        applied = applyReview(reviews(), info, maintenance, snapshot);
    } catch (const RunError& error) {
        // Permission denied becomes MissingRights, a locked database becomes DatabaseLocked, and
        // any other run error becomes Failed.
        fail(error.description(), error.number() == err::PermissionDenied ? MissingRights
                                  : error.number() == err::DatabaseLocked ? DatabaseLocked
                                                                          : Failed);
    }
    QString text;
    // When finished is set, an earlier application of this review was begun and not recorded as
    // done; the message says this run completed it.
    if (applied.finished)
        text += QStringLiteral("Finishing the application of review %1 that began on %2 by %3 "
                               "and was not recorded as done\n")
                    .arg(info.id)
                    .arg(platform::shownWithZone(applied.finished->startedAt),
                         terminalSafe(applied.finished->startedBy));
    for (const auto& [row, outcome] : applied.outcomes)
        text += (outcome == Outcome::Removed ? QStringLiteral("Removed       ")
                                             : QStringLiteral("Already gone  ")) +
                rowText(row.row) + QLatin1Char('\n');
    // When recordedByAnother is set, another run's record stands, and the message names the two
    // snapshots this run kept.
    if (applied.recordedByAnother)
        text += QStringLiteral("Another run applied review %1 at the same time and its "
                               "record stands; this run's snapshots are %2 and %3\n")
                    .arg(info.id)
                    .arg(applied.before.id)
                    .arg(applied.after.id);
    text += QStringLiteral("Applied review %1: %2 authorisations removed, %3 already gone; "
                           "snapshots %4 before and %5 after\n")
                .arg(info.id)
                .arg(applied.removed)
                .arg(applied.alreadyGone)
                .arg(applied.before.id)
                .arg(applied.after.id);
    // done is passed so that a failed write still tells the user the authorisations were removed.
    print(text, QStringLiteral("this message"), done);
    return Done;
}

int ReviewCommands::list() {
    // A history that is not there is listed as holding no reviews.
    const QList<ReviewInfo> all = history_.exists() ? reviews().list() : QList<ReviewInfo>();
    QString text;
    if (all.isEmpty()) {
        text = QStringLiteral("No reviews are kept in %1\n").arg(history_.display());
    } else {
        // QString::arg pads to the width given, right-aligning when it is positive and
        // left-aligning when it is negative: ID 42 at width 5 shows as "   42". The last call
        // fills %9 and %10 unpadded.
        text = QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10\n")
                   .arg(QStringLiteral("ID"), 5)
                   .arg(QStringLiteral("Started"), -23)
                   .arg(QStringLiteral("Company"), -8)
                   .arg(QStringLiteral("Reviewer"), -20)
                   .arg(QStringLiteral("Offered"), 7)
                   .arg(QStringLiteral("Decided"), 7)
                   .arg(QStringLiteral("Kept"), 6)
                   .arg(QStringLiteral("Revoked"), 7)
                   .arg(QStringLiteral("Database"), QStringLiteral("Imported / Applied"));
        for (const ReviewInfo& r : all) {
            // The status grows by parts joined with "; ": the import, then an unfinished
            // application, then the completed one.
            QString standing = QStringLiteral("not imported");
            if (r.lastImport)
                standing = QStringLiteral("imported %1")
                               .arg(platform::shownWithZone(r.lastImport->importedAt));
            if (r.pending)
                standing += QStringLiteral("; application begun %1 by %2 not finished (snapshot "
                                           "%3 before): apply it again")
                                .arg(platform::shownWithZone(r.pending->startedAt),
                                     terminalSafe(r.pending->startedBy))
                                .arg(r.pending->beforeSnapshot);
            if (r.applied)
                standing += QStringLiteral("; applied %1 by %2 (snapshots %3, %4)")
                                .arg(platform::shownWithZone(r.applied->appliedAt),
                                     terminalSafe(r.applied->appliedBy))
                                .arg(r.applied->beforeSnapshot)
                                .arg(r.applied->afterSnapshot);
            text += QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10\n")
                        .arg(r.id, 5)
                        .arg(platform::shownWithZone(r.startedAt), -23)
                        .arg(terminalSafe(r.companyId), -8)
                        .arg(terminalSafe(r.reviewer), -20)
                        .arg(r.rowCount, 7)
                        .arg(r.decided(), 7)
                        .arg(r.kept, 6)
                        .arg(r.revoked, 7)
                        .arg(r.companyDatabase.isEmpty() ? QStringLiteral("(not recorded)")
                                                         : terminalSafe(r.companyDatabase),
                             standing);
        }
    }
    print(text, QStringLiteral("the list of reviews"));
    return Done;
}

// The record on paper: the review's facts in the title block, a line per row
// with its decision and outcome.
void writeReviewReportPdf(const QString& path, const ReviewInfo& info,
                          const QList<DecidedRow>& rows) {
    print::TitleBlock title;
    title.company = info.companyName;
    title.product = QStringLiteral("Quorvane");
    title.dateLine = QStringLiteral("Access review %1, started %2")
                         .arg(info.id)
                         .arg(platform::shownWithZone(info.startedAt));
    // The reviewer shown is the one from the last import when there is one, else the one named at
    // the start.
    title.facts = {
        {QStringLiteral("Reviewer"), info.lastImport ? info.lastImport->reviewer : info.reviewer},
        {QStringLiteral("Offered / Kept / Revoked"),
         QStringLiteral("%1 / %2 / %3").arg(info.rowCount).arg(info.kept).arg(info.revoked)},
        {QStringLiteral("Imported"), info.lastImport
                                         ? platform::shownWithZone(info.lastImport->importedAt)
                                         : QStringLiteral("no")},
        {QStringLiteral("File SHA-256"), info.lastImport ? info.lastImport->fileSha256 : QString()},
        {QStringLiteral("Applied"),
         info.applied
             ? QStringLiteral("%1 by %2")
                   .arg(platform::shownWithZone(info.applied->appliedAt), info.applied->appliedBy)
             : QStringLiteral("no")},
        {QStringLiteral("Snapshots"), info.applied ? QStringLiteral("%1 before, %2 after")
                                                         .arg(info.applied->beforeSnapshot)
                                                         .arg(info.applied->afterSnapshot)
                                                   : QString()},
    };
    MemoryTable table;
    // ReviewFacts::InTitle is passed here only, since on paper the facts stand in the title block.
    fillReviewReportTable(info, rows, table, ReviewFacts::InTitle);
    modExport::WritePdf(path, table, title);
}

// The record as a terminal may show it: a reviewer's comment and the names
// read from the company or a file, with control characters escaped.
void makeTerminalSafe(ReviewInfo& info, QList<DecidedRow>& rows) {
    // Escapes each text field of every row and the names of the reviewer and the applier, in place
    // on the caller's copies.
    for (DecidedRow& d : rows)
        for (QString* text : {&d.row.userId, &d.row.userName, &d.row.appId, &d.row.appName,
                              &d.row.groupId, &d.row.groupName, &d.comment})
            *text = terminalSafe(*text);
    info.reviewer = terminalSafe(info.reviewer);
    if (info.lastImport)
        info.lastImport->reviewer = terminalSafe(info.lastImport->reviewer);
    if (info.applied)
        info.applied->appliedBy = terminalSafe(info.applied->appliedBy);
}

int ReviewCommands::reportDecisions() {
    const ReviewInfo info = reviewOrFail(value("review-report"), "--review-report");
    const QList<DecidedRow> decided = reviews().decidedRows(info.id);
    MemoryTable table;
    // The table for files is filled from the text as stored. Only output to standard output gets
    // the escaped copy that toStandardOutput builds.
    fillReviewReportTable(info, decided, table);
    const QString csvFile = value("csv");
    const QString xlsxFile = value("xlsx");
    const QString pdfFile = value("pdf");
    const auto toStandardOutput = [&] {
        ReviewInfo shown = info;
        QList<DecidedRow> rows = decided;
        makeTerminalSafe(shown, rows);
        MemoryTable safe;
        fillReviewReportTable(shown, rows, safe);
        security::saveCsv(safe, QStringLiteral("-"), csvOptions(p_));
    };
    try {
        // "-" as the --csv file means standard output. Several outputs can be given together and
        // are written in the order CSV, workbook, PDF.
        if (csvFile == QLatin1String("-"))
            toStandardOutput();
        else if (!csvFile.isEmpty())
            security::saveCsv(table, csvFile, csvOptions(p_));
        if (!xlsxFile.isEmpty())
            writeReviewReportWorkbook(xlsxFile, info, table, true);
        if (!pdfFile.isEmpty())
            writeReviewReportPdf(pdfFile, info, decided);
        // With no output option at all, the report goes to standard output as CSV.
        if (csvFile.isEmpty() && xlsxFile.isEmpty() && pdfFile.isEmpty())
            toStandardOutput();
    } catch (const RunError& error) {
        // A failure in any output ends with Failed. Outputs written before it stay written.
        fail(QStringLiteral("the report of review %1 was not written: %2")
                 .arg(info.id)
                 .arg(error.description()));
    }
    return Done;
}

int ReviewCommands::run() {
    QStringList given;
    // Collects the review options that were given, each with its leading dashes, for the message
    // below.
    for (const char* name :
         {"review-start", "review-import", "review-apply", "reviews", "review-report"})
        if (isSet(name))
            given << QStringLiteral("--") + QString::fromLatin1(name);
    // -1 means no review command: runCommand goes on to the evidence, history and matrix commands.
    if (given.isEmpty())
        return -1;
    // Other options are checked only once a review option is set. The message names them all, as
    // in "--reviews and --snapshot cannot be combined"; two review options are refused the same
    // way.
    for (const char* other :
         {"snapshot", "snapshots", "forget", "compare", "sod", "evidence", "verify"})
        if (isSet(other))
            given << QStringLiteral("--") + QString::fromLatin1(other);
    if (given.size() > 1)
        fail(QStringLiteral("%1 cannot be combined").arg(given.join(QStringLiteral(" and "))),
             WrongArgument);
    // Only the record is written where --csv, --xlsx and --pdf say; a review's
    // own file is the one --review-start names.
    if (!isSet("review-report"))
        for (const char* output : {"csv", "xlsx", "pdf"})
            if (isSet(output))
                fail(QStringLiteral("--%1 goes with --review-report; --review-start writes CSV "
                                    "when its FILE ends in .csv")
                         .arg(QString::fromLatin1(output)),
                     WrongArgument);
    // These checks run before any handler, so a misplaced option is refused before the company or
    // the history is touched.
    if (isSet("dry-run") && !isSet("review-apply"))
        fail(QStringLiteral("--dry-run goes with --review-apply"), WrongArgument);
    if (isSet("review") && !isSet("review-import"))
        fail(QStringLiteral("--review goes with --review-import"), WrongArgument);
    // Only --review-apply takes a positional argument; any other command refuses one and names the
    // first.
    if (!isSet("review-apply") && !p_.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(p_.positionalArguments().first()),
             WrongArgument);
    // A run error or a library's failure ends the command in report::run.
    if (isSet("review-start"))
        return start();
    if (isSet("review-import"))
        return import();
    if (isSet("review-apply"))
        return apply();
    if (isSet("reviews"))
        return list();
    return reportDecisions();
}

} // namespace

// --review-apply, --dry-run and --reviews take no value; the ID for --review-apply comes as a
// positional argument.
void addReviewOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("review-start"),
         QStringLiteral("Start an access review: write FILE (a workbook; CSV when it ends in .csv) "
                        "with every authorisation of the users --from..--to for a reviewer to "
                        "mark Keep or Revoke, and record the review in the history."),
         QStringLiteral("FILE")},
        {QStringLiteral("reviewer"),
         QStringLiteral("Who reviews (with --review-start) or whose decisions these are (with "
                        "--review-import)."),
         QStringLiteral("NAME")},
        {QStringLiteral("review-import"),
         QStringLiteral("Keep the decisions of a filled review FILE; a file with a row that was "
                        "not offered, a changed key or an unknown decision is refused whole."),
         QStringLiteral("FILE")},
        {QStringLiteral("review"),
         QStringLiteral("With --review-import, the review a CSV file belongs to."),
         QStringLiteral("ID")},
        {QStringLiteral("review-apply"),
         QStringLiteral("Remove the authorisations marked Revoke in review ID (the next argument; "
                        "default: the latest imported), with a snapshot before and after.")},
        {QStringLiteral("dry-run"),
         QStringLiteral("With --review-apply, only list what would be removed.")},
        {QStringLiteral("reviews"),
         QStringLiteral("List the access reviews and where they stand.")},
        {QStringLiteral("review-report"),
         QStringLiteral("The decisions of review ID and what became of them, to --csv, --xlsx or "
                        "--pdf."),
         QStringLiteral("ID")},
    });
}

int runReviewCommands(const QCommandLineParser& parser) {
    ConsoleDialogs dialogs;
    // dialogs is declared before the guard and the command, so it outlives both until the command
    // returns.
    platform::DialogsGuard guard(&dialogs);
    return ReviewCommands(parser, dialogs).run();
}

} // namespace report
