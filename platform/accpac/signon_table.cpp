#include "platform/accpac/signon_table.h"

#include "platform/accpac/database.h"
#include "platform/accpac/password.h"
#include "platform/accpac/schema.h"
#include "platform/run_error.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace accpac::signon {

namespace {

const QString Table = QStringLiteral("SIGNONS");

// How many fresh sign-on IDs are tried when one is taken (1 in 2^31 each).
constexpr int idAttempts = 5;

// What the company keeps the hash of: the token bound to the record's user,
// session date and time of sign-on, so that a record whose facts were edited
// (the session date is shown in the window and logged) no longer joins. A
// token itself in form, or empty when the record's token is not one.
QString boundToken(const SignonRecord& record) {
    if (!isToken(record.token))
        return {};
    const QByteArray facts = record.token.toLatin1() + '\n' + record.userId.toUtf8() + '\n' +
                             record.sessionDate.toString(Qt::ISODate).toLatin1() + '\n' +
                             record.signedOnAt.toUTC().toString(Qt::ISODate).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(facts, QCryptographicHash::Sha256).toHex());
}

} // namespace

void openSignon(CompanyDatabase& db, SignonRecord& record) {
    schema::createIfMissing(db, Table);
    record.token = newToken();
    const QString hash = hashToken(boundToken(record));
    const QString context = QStringLiteral("Recording the sign-on");
    for (int attempt = 0; attempt < idAttempts; ++attempt) {
        record.signonId = newSignonId();
        QSqlQuery& q = db.run(
            QStringLiteral("INSERT INTO SIGNONS (SIGNONID, USERID, TOKENHASH, SIGNEDONAT) VALUES "
                           "(?, ?, ?, ?) ON CONFLICT (SIGNONID) DO NOTHING"),
            {QString::number(record.signonId), record.userId, hash,
             record.signedOnAt.toUTC().toString(Qt::ISODate)},
            context);
        const bool stored = q.numRowsAffected() == 1;
        q.finish();
        if (stored)
            return;
    }
    throw RunError(err::DatabaseFailure,
                   QStringLiteral("%1 failed: no free sign-on ID was found in %2")
                       .arg(context, db.address().display()));
}

bool isLive(CompanyDatabase& db, const SignonRecord& record) {
    // A company nobody has signed on to since it gained the table has no sign-on open.
    if (!isToken(record.token) || !schema::hasTable(db, Table))
        return false;
    QSqlQuery& q =
        db.run(QStringLiteral("SELECT USERID, TOKENHASH FROM SIGNONS WHERE SIGNONID = ?"),
               {QString::number(record.signonId)}, QStringLiteral("Checking the sign-on"));
    bool live = false;
    if (q.next())
        live = q.value(0).toString() == record.userId &&
               tokenMatches(q.value(1).toString(), boundToken(record));
    q.finish();
    return live;
}

bool closeSignon(CompanyDatabase& db, const SignonRecord& record) {
    const QString hash = hashToken(boundToken(record));
    if (hash.isEmpty() || !schema::hasTable(db, Table))
        return false;
    QSqlQuery& q =
        db.run(QStringLiteral("DELETE FROM SIGNONS WHERE SIGNONID = ? AND TOKENHASH = ?"),
               {QString::number(record.signonId), hash}, QStringLiteral("Ending the sign-on"));
    const bool ended = q.numRowsAffected() > 0;
    q.finish();
    return ended;
}

} // namespace accpac::signon
