#include "live_matrix.h"

#include "history/window_commands.h"
#include "live_company.h"
#include "security/accpac_connection.h"
#include "security/matrix_sink.h"
#include "security/security_tables.h"

#include <algorithm>

namespace report {

LiveMatrix readLiveMatrix(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                          const QString& module, bool keepTable, qint64 expectedRows) {
    LiveCompany company(dialogs, from, to, module);
    LiveMatrix m;
    if (expectedRows > 0)
        m.rows.rows().reserve(std::size_t(std::min(expectedRows, history::MostRowsReservedAhead)));
    history::MatrixRowsSink rows(m.rows);
    if (keepTable) {
        security::TableSink table(modADO::securityTable());
        security::TeeSink both(table, rows);
        company.fill(both);
    } else {
        company.fill(rows);
    }
    const accpac::Session& session = modACCPAC::connection().session;
    m.source = {QStringLiteral("the company"),
                QDateTime::currentDateTimeUtc(),
                session.companyId(),
                session.companyName(),
                company.host().fromUser(),
                company.host().toUser(),
                company.module()};
    m.rights = modHistory::CatalogueRights(m.rows);
    return m;
}

history::SnapshotInfo keepSnapshot(history::HistoryStore& store, const LiveMatrix& matrix) {
    history::SnapshotInfo info = modHistory::SessionSnapshotInfo(
        matrix.source.fromUser, matrix.source.toUser, matrix.source.module);
    store.keep(info, matrix.rows);
    return info;
}

} // namespace report
