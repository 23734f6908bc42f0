#include "matrix_count.h"

#include "accpac_connection.h"
#include "platform/accpac/database.h"
#include "platform/run_error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace modADO {

qint64 CountMatrixRows(const QString& fromUser, const QString& toUser, const QString& module) {
    const std::shared_ptr<accpac::CompanyDatabase>& db =
        modACCPAC::connection().viewLink.database();
    if (!db)
        raiseError(err::DatabaseFailure, QStringLiteral("There is no open company database."));
    const QString c = db->collate();
    const bool all = module == QLatin1String("All");
    // The retrieval's joins: each user in range but ADMIN, the chosen active
    // applications, the user's groups in them, and each resource those grant.
    QSqlQuery count(db->database());
    count.prepare(
        QStringLiteral("SELECT COUNT(*) FROM AS0003 u "
                       "JOIN APPLICATIONS p ON %2 "
                       "JOIN AS0002 a ON a.USERID = u.USERID AND a.PGMID = p.PGMID "
                       "JOIN AS0001 g ON g.PGMID = a.PGMID AND g.PGMVER = p.VERSION "
                       "AND g.PROFILEID = a.PROFILEID AND g.RESOURCEID <> '' "
                       "WHERE u.USERID%1 <> 'ADMIN' AND u.USERID%1 >= ? "
                       "AND u.USERID%1 <= ?")
            .arg(c, all ? QStringLiteral("p.SELECTOR = '00'") : QStringLiteral("p.APPID = ?")));
    if (!all)
        count.addBindValue(module);

    // An empty bound text must not be NULL, which nothing compares with.
    const auto text = [](const QString& value) {
        return value.isNull() ? QStringLiteral("") : value;
    };
    count.addBindValue(text(fromUser));
    count.addBindValue(text(toUser));
    if (!count.exec() || !count.next())
        raiseError(err::DatabaseFailure,
                   QStringLiteral("Counting the rows of the security matrix failed: %1")
                       .arg(count.lastError().text()));
    return count.value(0).toLongLong();
}

} // namespace modADO
