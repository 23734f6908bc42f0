/*
 * Provides the entry checks, the two error helpers, a write transaction and the plain reads that
 * the maintenance screens share. The checks and helpers throw RunError and never return a status.
 * A WriteTransaction begins in its constructor and ends with commit; if it is destroyed without
 * commit, it rolls back. Its rows and run pass statements through CompanyDatabase::run with the
 * transaction's context text, and collect turns any result into a list of string rows.
 */
#include "platform/accpac/maintenance.h"

#include "platform/accpac/database.h"
#include "platform/run_error.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace accpac::maintenance {

namespace {

// How long a change waits for a row another connection has locked (SQLite
// waits its busy timeout).
constexpr int lockWaitMs = 3000;

// Only ASCII upper-case letters and digits pass; accented letters do not.
bool idCharacter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// The column count is read once from the result's record. finish() ends the query after the last
// row.
QList<QStringList> collect(QSqlQuery& q) {
    QList<QStringList> out;
    const int columns = q.record().count();
    while (q.next()) {
        QStringList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << q.value(i).toString();
        out << row;
    }
    q.finish();
    return out;
}

} // namespace

void reject(const QString& text) {
    throw RunError(err::InvalidEntry, text);
}

void conflict(const QString& text) {
    throw RunError(err::RecordConflict,
                   text + QStringLiteral(" Nothing was saved; the record has been read again."));
}

// The order of the checks picks the message. "ab1" is reported as not upper case. "1AB" passes
// that check but fails the first-letter check. id.front() is safe because an empty id was already
// rejected.
void checkId(const QString& what, const QString& id, int width) {
    if (id.isEmpty())
        reject(QStringLiteral("Enter a %1.").arg(what));
    if (id.size() > width)
        reject(
            QStringLiteral("The %1 \"%2\" is longer than %3 characters.").arg(what, id).arg(width));
    if (id != id.toUpper())
        reject(QStringLiteral("The %1 \"%2\" must be upper case.").arg(what, id));
    if (!std::all_of(id.begin(), id.end(), idCharacter) || !id.front().isLetter())
        reject(QStringLiteral("The %1 \"%2\" may hold only the letters A-Z and digits, and must "
                              "start with a letter.")
                   .arg(what, id));
}

void checkText(const QString& what, const QString& text, int width) {
    if (text.size() > width)
        reject(QStringLiteral("The %1 is longer than %2 characters.").arg(what).arg(width));
}

WriteTransaction::WriteTransaction(CompanyDatabase& db, QString context)
    : db_(db), context_(std::move(context)) {
    // On SQLite, BEGIN IMMEDIATE takes the write lock before anything is read.
    db_.exec(db_.isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"),
             context_);
    open_ = true;
    // A row another program keeps locked gives a message, not a window that hangs.
    if (db_.isPostgres())
        db_.exec(QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(lockWaitMs), context_);
}

WriteTransaction::~WriteTransaction() {
    if (!open_)
        return;
    // Rolls back through its own QSqlQuery and ignores the result, so no error is raised from the
    // destructor.
    QSqlQuery q(db_.database());
    q.exec(QStringLiteral("ROLLBACK")); // a failure here leaves nothing written either
}

QString WriteTransaction::lockSuffix() const {
    return db_.isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
}

QString WriteTransaction::shareSuffix() const {
    return db_.isPostgres() ? QStringLiteral(" FOR SHARE") : QString();
}

QList<QStringList> WriteTransaction::rows(const QString& sql, const std::vector<QString>& values) {
    return collect(db_.run(sql, values, context_));
}

void WriteTransaction::run(const QString& sql, const std::vector<QString>& values) {
    db_.run(sql, values, context_).finish();
}

void WriteTransaction::commit() {
    db_.exec(QStringLiteral("COMMIT"), context_);
    // Cleared only after COMMIT succeeds. If COMMIT throws, the destructor still rolls back.
    open_ = false;
}

QList<QStringList> readRows(CompanyDatabase& db, const QString& sql,
                            const std::vector<QString>& values, const QString& context) {
    return collect(db.run(sql, values, context));
}

QList<Application> applications(CompanyDatabase& db) {
    QList<Application> out;
    for (const QStringList& row :
         readRows(db, QStringLiteral("SELECT PGMID, VERSION FROM APPLICATIONS ORDER BY SEQ"), {},
                  QStringLiteral("Reading the applications"))) {
        const Application app{row[0], row[1]};
        // A PGMID and version listed more than once in APPLICATIONS is kept once, at its first
        // place in SEQ order.
        if (!out.contains(app))
            out << app;
    }
    return out;
}

} // namespace accpac::maintenance
