#pragma once

#include "history/history_reports.h"
#include "history/history_store.h"
#include "history/matrix_rows.h"
#include "history/sod_rules.h"
#include "report_console.h"

// The signed-on company's matrix as the history commands use it, and keeping
// it as a snapshot: the one way --snapshot and the access reviews keep one.
namespace report {

class LiveCompany;

struct LiveMatrix {
    history::MatrixRows rows;
    history::MatrixSource source;
    history::CompanyRights rights; // what the company has, for checking rules
};

// The company's matrix for comparing, which walks its rows once: held as runs
// of its groups' rows, not row by row.
struct LiveRuns {
    history::MatrixRuns runs;
    history::MatrixSource source;
};

// Whose matrix company reads: the signed-on company, its users and module,
// now.
history::MatrixSource sourceOf(LiveCompany& company);

// Resolves the matrix of the users from..to and the module and returns its
// rows, straight in the history's shape; the security table is filled too only
// with keepTable (for a file to be written from it). A failure ends the
// command (LiveCompany).
LiveMatrix readLiveMatrix(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                          const QString& module, bool keepTable = false);
LiveRuns readLiveRuns(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                      const QString& module);

// Keeps the matrix as a snapshot taken by the signed-on user; returns what
// was kept.
history::SnapshotInfo keepSnapshot(history::HistoryStore& store, const LiveMatrix& matrix);

} // namespace report
