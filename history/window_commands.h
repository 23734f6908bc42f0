#pragma once

#include "export/security_export.h"
#include "history/history_store.h"
#include "history/sod_rules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class MemoryTable;

// The main window's history commands, without widgets. Each is traced and
// runs its work as steps under the standard error handling; a step answered
// with Abort leaves the command and the result says nothing was done. The
// live matrix is the security table as the last Filter left it.
namespace modHistory {

// What a snapshot of the signed-on company's matrix records: the company, the
// users and module the matrix covers, and the signed-on user as taker.
history::SnapshotInfo SessionSnapshotInfo(const QString& fromUser, const QString& toUser,
                                          const QString& module);

// "Keep snapshot": keeps the security table with the selection shown in the
// window. Returns what was kept; nullopt when nothing was.
std::optional<history::SnapshotInfo> KeepSnapshot(const modExport::Selection& selection,
                                                  const history::Progress& progress = {});

// The snapshots kept, oldest first; empty when the history cannot be read
// (the error has been handled).
QList<history::SnapshotInfo> ListSnapshots();

// Removes a snapshot after the "Warning" question (Yes/No). True when it was
// removed.
bool ForgetSnapshot(const history::SnapshotInfo& snapshot);

struct ComparisonOutcome {
    history::SnapshotInfo snapshot;
    qsizetype added = 0;
    qsizetype removed = 0;
};

// "Compare with snapshot...": fills result (the security table's columns
// without LineNo, and "Change") with the rows added since the snapshot and
// the rows removed. nullopt when the comparison was not made.
std::optional<ComparisonOutcome> CompareWithSnapshot(qint64 snapshotId, MemoryTable& result,
                                                     const history::Progress& progress = {});

struct DutiesOutcome {
    QString rulesFile;
    int rules = 0;
    int skipped = 0;      // malformed rules the user chose to skip
    QStringList warnings; // unknown applications, repeated names
    qsizetype conflicts = 0;
};

// The applications of the module catalogue and the resources the last
// catalogue reading found, whatever filter the retrieval left on them.
history::CompanyRights CatalogueRights();
// The same, with the rights held in matrix instead of the security table's.
history::CompanyRights CatalogueRights(const history::MatrixRows& matrix);

// [History] SodRules of the settings file; empty when not set. A setting too
// long to be read whole, or a settings file that cannot be read, is a RunError.
QString SodRulesSetting();

// "Check duties": fills result (Rule, Severity, UserID, UserName, AppA,
// ResourceA, GroupA, AppB, ResourceB, GroupB) with the conflicts of the rules
// file against the security table. nullopt when the check was not made.
std::optional<DutiesOutcome> CheckDuties(const QString& rulesFile, MemoryTable& result);

} // namespace modHistory
