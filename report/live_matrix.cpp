/*
 * Reads the signed-on company's matrix through a LiveCompany into history rows or runs, tags it
 * with whose it is, and keeps it in a history store. readLive owns the LiveCompany for exactly one
 * fill, and the caller's lambda chooses which sinks the rows go to. The source is taken while the
 * company still exists.
 */
#include "live_matrix.h"

#include "history/window_commands.h"
#include "live_company.h"
#include "security/accpac_connection.h"
#include "security/matrix_sink.h"
#include "security/security_tables.h"

#include <functional>

namespace report {

history::MatrixSource sourceOf(LiveCompany& company) {
    const accpac::Session& session = modACCPAC::connection().session;
    return {QStringLiteral("the company"),
            QDateTime::currentDateTimeUtc(),
            session.companyId(),
            session.companyName(),
            company.host().fromUser(),
            company.host().toUser(),
            company.module()};
}

namespace {

// Signs on for the users from..to and the module, has fill(company) resolve
// the matrix, and says whose it is.
history::MatrixSource readLive(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                               const QString& module,
                               const std::function<void(LiveCompany&)>& fill) {
    LiveCompany company(dialogs, from, to, module);
    fill(company);
    return sourceOf(company);
}

} // namespace

LiveMatrix readLiveMatrix(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                          const QString& module, bool keepTable) {
    LiveMatrix m;
    // The sinks live only inside the lambda, but they write into m, which outlives them.
    m.source = readLive(dialogs, from, to, module, [&](LiveCompany& company) {
        history::MatrixRowsSink rows(m.rows);
        if (keepTable) {
            security::TableSink table(modADO::securityTable());
            // TeeSink hands each resolved row to both the security table and the history rows, so
            // the matrix is resolved once for both.
            security::TeeSink both(table, rows);
            company.fill(both);
        } else {
            company.fill(rows);
        }
    });
    // The rights are worked out only after the fill, from the complete rows.
    m.rights = modHistory::CatalogueRights(m.rows);
    return m;
}

LiveRuns readLiveRuns(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                      const QString& module) {
    LiveRuns m;
    m.source = readLive(dialogs, from, to, module, [&](LiveCompany& company) {
        history::MatrixRowsSink runs(m.runs);
        company.fill(runs);
    });
    return m;
}

history::SnapshotInfo keepSnapshot(history::HistoryStore& store, const LiveMatrix& matrix) {
    history::SnapshotInfo info = modHistory::SessionSnapshotInfo(
        matrix.source.fromUser, matrix.source.toUser, matrix.source.module);
    store.keep(info, matrix.rows);
    return info;
}

} // namespace report
