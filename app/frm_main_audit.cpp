// The main window's audit commands: keeping the matrix as a dated snapshot,
// comparing it with one, and checking it against the duty rules.
#include "frm_audit_results.h"
#include "frm_main.h"
#include "history/duty_summary.h"
#include "history/frm_snapshots.h"
#include "history/history_reports.h"
#include "history/window_commands.h"
#include "platform/dialogs.h"
#include "platform/program_folders.h"
#include "security/accpac_connection.h"
#include "security/memory_table.h"
#include "spine/traced.h"
#include "user_picker.h"

#include <QComboBox>
#include <QFileInfo>

namespace {

// The local time of a snapshot as the user reads it.
QString takenAt(const history::SnapshotInfo& snapshot) {
    // Converts the stored time to the local zone before formatting it as day/month/year and a
    // 24-hour clock, so what the user reads matches their own clock.
    return snapshot.takenAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// A kept snapshot as the title blocks of the outputs name it.
history::MatrixSource sourceOf(const history::SnapshotInfo& snapshot) {
    // Names the older side of a comparison by what was kept with the snapshot (its own time,
    // company and filter), not by what the window shows now.
    return {QStringLiteral("snapshot %1").arg(snapshot.id),
            snapshot.takenAt,
            snapshot.companyId,
            snapshot.companyName,
            snapshot.fromUser,
            snapshot.toUser,
            snapshot.module};
}

} // namespace

// Pairs the open session's company with the filter recorded for the grid's matrix. Before any
// read, shownMatrix_ is empty and the users, module and time come back empty or null.
history::MatrixSource frmMain::liveSource() const {
    const auto& session = modACCPAC::connection().session;
    const ShownMatrix shown = shownMatrix_.value_or(ShownMatrix{});
    return {QStringLiteral("the company"),
            shown.readAt,
            session.companyId(),
            session.companyName(),
            shown.fromUser,
            shown.toUser,
            shown.module};
}

// The audit commands work on the company as it is now, not on a grid read
// before a maintenance screen or another program changed it: the Filter's
// retrieval runs again for the users and module the window shows.
bool frmMain::readMatrixAfresh(Traced& proc) {
    // Echoes the filter controls as they stand now, which are the values the retrieval is about to
    // use.
    writeOutput(
        QStringLiteral("Reading the company's matrix for users %1 to %2, module %3 ...\r\n")
            .arg(ui_.fecFromUser->value(), ui_.fecToUser->value(), ui_.cmbModule->currentText()));
    // False when the read was not whole; every audit command then stops, so nothing is kept or
    // compared against a partial matrix.
    return retrieveIntoGrid(proc);
}

// When the matrix was read, as the result windows say it.
QString frmMain::matrixReadText() const {
    const history::MatrixSource live = liveSource();
    // An empty first user reads as "(first)"; for example, users "" to "ZED", module "GL" gives
    // "users (first) to ZED, module GL". The last user is shown as it stands.
    return QStringLiteral("The company was read at %1 (users %2 to %3, module %4).")
        .arg(live.when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
             live.fromUser.isEmpty() ? QStringLiteral("(first)") : live.fromUser, live.toUser,
             live.module);
}

void frmMain::mnuKeepSnapshot_Click() {
    runCommand("frmMain.mnuKeepSnapshot_Click", [&](Traced& proc) {
        // The company is read before anything is kept, so the snapshot holds the current matrix
        // rather than an older grid.
        if (!readMatrixAfresh(proc))
            return;
        proc.step([&] {
            setActivity(QStringLiteral("Keeping a snapshot ..."));
            const history::MatrixSource live = liveSource();
            // The selection is taken from liveSource, so the snapshot records the company and
            // filter of the read that just finished.
            const modExport::Selection selection{live.companyName, live.fromUser, live.toUser,
                                                 live.module};
            const auto kept = modHistory::KeepSnapshot(selection);
            // A confirmation line is written only when KeepSnapshot returns a snapshot; otherwise
            // nothing is added to the output.
            if (kept)
                writeOutput(QStringLiteral("Snapshot %1 of %2 kept at %3: %L4 rows\r\n")
                                .arg(kept->id)
                                .arg(kept->companyId, takenAt(*kept))
                                .arg(kept->rowCount));
            // The activity returns to Ready whether or not a snapshot was kept.
            setActivity(QStringLiteral("Ready"));
        });
    });
}

void frmMain::mnuCompare_Click() {
    runCommand("frmMain.mnuCompare_Click", [&](Traced& proc) {
        std::optional<history::SnapshotInfo> chosen;
        // The choice comes before the read. Cancelling leaves chosen empty, and the command ends
        // without reading the company.
        proc.step([&] { chosen = frmSnapshots::choose(this); });
        if (!chosen || !readMatrixAfresh(proc))
            return;
        proc.step([&] {
            setActivity(QStringLiteral("Comparing with snapshot %1 ...").arg(chosen->id));
            // The change rows live in this step's scope. The view points at them, and its export
            // lambda captures them by reference, which holds because showModal returns only after
            // the results window closes.
            MemoryTable changes;
            const auto outcome = modHistory::CompareWithSnapshot(chosen->id, changes);
            setActivity(QStringLiteral("Ready"));
            // With no outcome from the comparison, no results window opens; the activity has
            // already gone back to Ready.
            if (!outcome)
                return;
            // The older side comes from the snapshot's own record and the newer side from the read
            // just made, so the print title and workbook name both matrices.
            const history::MatrixSource older = sourceOf(*chosen);
            const history::MatrixSource newer = liveSource();
            AuditView view{
                QStringLiteral("Changes"),
                &changes,
                true,
                QStringLiteral("Changes since snapshot %1").arg(chosen->id),
                history::comparisonPrintTitle(older, newer, outcome->added, outcome->removed),
                [&](const QString& path, bool replaceExisting) {
                    history::writeComparisonWorkbook(path, changes, older, newer, replaceExisting);
                }};
            frmAuditResults results(
                this, QStringLiteral("Changes since snapshot %1").arg(chosen->id),
                QStringLiteral(
                    "Since snapshot %1 of %2 (%3): %L4 rows added, %L5 rows removed.\n%6")
                    .arg(chosen->id)
                    .arg(chosen->companyId, takenAt(*chosen))
                    .arg(outcome->added)
                    .arg(outcome->removed)
                    .arg(matrixReadText()),
                {view}, exportFolder());
            showModal(results);
        });
    });
}

void frmMain::mnuDuties_Click() {
    runCommand("frmMain.mnuDuties_Click", [&](Traced& proc) {
        // Rules and example are filled inside a traced step but used both after it and in the
        // later step, so they are declared out here.
        QString rules;
        bool example = false;
        proc.step([&] {
            // The rules of the setting; without one, the example shipped beside
            // the program, and the summary says so.
            rules = modHistory::SodRulesSetting();
            // An empty setting selects the shipped example file, and the flag carries that choice
            // through to the summary text.
            example = rules.isEmpty();
            if (example)
                rules = program_folders::findDataFile(QStringLiteral("sod-rules-example.csv"));
        });
        // A data file that is not there is the installation's state, not a
        // fault of the program: said plainly, with the folders looked in.
        if (example && !QFileInfo::exists(rules)) {
            // The command ends here before the company is read, so a missing example file costs no
            // retrieval.
            platform::dialogs().ask(
                {QStringLiteral("Check Duties"),
                 QStringLiteral("The example duty rules: %1. Set [History] SodRules in the "
                                "settings to your own rules.")
                     .arg(program_folders::notFoundText(QStringLiteral("sod-rules-example.csv"))),
                 platform::Icon::Information, platform::Buttons::OK});
            return;
        }
        // The read comes after the rules file has been found, so the duty check runs against the
        // current matrix.
        if (!readMatrixAfresh(proc))
            return;
        proc.step([&] {
            setActivity(QStringLiteral("Checking duties ..."));
            MemoryTable conflicts;
            const auto outcome = modHistory::CheckDuties(rules, conflicts);
            setActivity(QStringLiteral("Ready"));
            if (!outcome)
                return;
            QString summary =
                QStringLiteral("%L1 conflicts of %2 rules in %3%4.")
                    .arg(outcome->conflicts)
                    .arg(outcome->rules)
                    .arg(QFileInfo(rules).fileName(),
                         example ? QStringLiteral(" (the example rules; set [History] "
                                                  "SodRules to your own)")
                                 : QString());
            // The count of malformed rules is added only when some were skipped, which keeps the
            // summary short otherwise.
            if (outcome->skipped > 0)
                summary +=
                    QStringLiteral(" %1 malformed rules were skipped.").arg(outcome->skipped);
            // Each warning goes on its own line, followed by the time of the read.
            for (const QString& warning : outcome->warnings)
                summary += QLatin1Char('\n') + warning;
            summary += QLatin1Char('\n') + matrixReadText();
            MemoryTable byUser;
            // The per-user table is derived from the conflict rows. Its row count becomes the
            // count in that view's print title.
            history::summariseConflicts(conflicts, byUser);
            const history::MatrixSource matrix = liveSource();
            const QString rulesName = QFileInfo(rules).fileName();
            // Both views share the same matrix source, rule count and rules file name. Their
            // lambdas capture these locals by reference, which holds because they are used only
            // while the modal window runs.
            const AuditView details{
                QStringLiteral("&Details"),
                &conflicts,
                false,
                QStringLiteral("Duty conflicts"),
                history::dutiesPrintTitle(matrix, outcome->rules, outcome->conflicts, rulesName),
                [&](const QString& path, bool replaceExisting) {
                    history::writeDutiesWorkbook(path, conflicts, matrix, outcome->rules,
                                                 replaceExisting);
                }};
            const AuditView users{QStringLiteral("By &user"),
                                  &byUser,
                                  false,
                                  QStringLiteral("Duty conflicts by user"),
                                  history::dutySummaryPrintTitle(matrix, outcome->rules,
                                                                 byUser.rowCount(), rulesName),
                                  [&](const QString& path, bool replaceExisting) {
                                      history::writeDutySummaryWorkbook(
                                          path, byUser, matrix, outcome->rules, replaceExisting);
                                  }};
            frmAuditResults results(this, QStringLiteral("Duty conflicts"), summary,
                                    {details, users}, exportFolder());
            // The results window is modal, so the tables and lambdas above stay valid for as long
            // as it can export or print.
            showModal(results);
        });
    });
}
