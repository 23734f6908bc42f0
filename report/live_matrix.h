#pragma once

#include "history/history_reports.h"
#include "history/history_store.h"
#include "history/matrix_rows.h"
#include "history/sod_rules.h"
#include "report_console.h"

// The signed-on company's matrix as the history commands use it, and keeping
// it as a snapshot: the one way --snapshot and the access reviews keep one.
namespace report {

struct LiveMatrix {
    history::MatrixRows rows;
    history::MatrixSource source;
    history::CompanyRights rights; // what the company has, for checking rules
};

// Resolves the matrix of the users from..to and the module into the security
// table and returns its rows; a failure ends the command (LiveCompany).
LiveMatrix readLiveMatrix(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                          const QString& module);

// Keeps the matrix as a snapshot taken by the signed-on user; returns what
// was kept.
history::SnapshotInfo keepSnapshot(history::HistoryStore& store, const LiveMatrix& matrix);

} // namespace report
