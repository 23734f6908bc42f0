/*
 * Defines the company tables and creates, looks for, drops and fills them. tables() is the one
 * list that every function here walks or searches. The column definitions come from
 * createStatement: a TableDef's first keyCount columns form the primary key. create makes every
 * table in one transaction and fails if any exists. createIfMissing makes a single table only when
 * hasTable does not find it. insert writes rows in batches, all inside one transaction.
 */
#include "platform/accpac/schema.h"

#include "platform/accpac/database.h"
#include "platform/run_error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace accpac::schema {

const QList<TableDef>& tables() {
    // A keyCount of 0, as for COMPANY, means the table gets no primary key.
    static const QList<TableDef> all = {
        {QStringLiteral("COMPANY"),
         {QStringLiteral("COMPANYID"), QStringLiteral("COMPANYNAME"), QStringLiteral("VERSION"),
          QStringLiteral("PRODSERIES"), QStringLiteral("DBSERIES"), QStringLiteral("PROGRAMSPATH"),
          QStringLiteral("SHAREDDATAPATH")},
         0,
         false},
        {QStringLiteral("APPLICATIONS"),
         {QStringLiteral("SEQ"), QStringLiteral("APPID"), QStringLiteral("VERSION"),
          QStringLiteral("PGMID"), QStringLiteral("SELECTOR")},
         1,
         false},
        {QStringLiteral("AS0003"),
         {QStringLiteral("USERID"), QStringLiteral("USERNAME"), QStringLiteral("PASSWORDHASH")},
         1,
         true},
        {QStringLiteral("AS0001"),
         {QStringLiteral("PGMID"), QStringLiteral("PGMVER"), QStringLiteral("PROFILEID"),
          QStringLiteral("RESOURCEID"), QStringLiteral("PROFDESC")},
         4,
         true},
        {QStringLiteral("AS0002"),
         {QStringLiteral("USERID"), QStringLiteral("PGMID"), QStringLiteral("PROFILEID")},
         3,
         true},
        {QStringLiteral("AS0022"),
         {QStringLiteral("PGMID"), QStringLiteral("PGMVER"), QStringLiteral("RSCID"),
          QStringLiteral("RSCDESC")},
         3,
         true},
        {QStringLiteral("SIGNONS"),
         {QStringLiteral("SIGNONID"), QStringLiteral("USERID"), QStringLiteral("TOKENHASH"),
          QStringLiteral("SIGNEDONAT")},
         1,
         false},
    };
    return all;
}

namespace {

// Only these two columns are INTEGER; every other column is text.
bool isInteger(const TableDef& t, const QString& column) {
    return (t.name == QLatin1String("APPLICATIONS") && column == QLatin1String("SEQ")) ||
           (t.name == QLatin1String("SIGNONS") && column == QLatin1String("SIGNONID"));
}

QString createStatement(const CompanyDatabase& db, const TableDef& t, bool ifMissing) {
    // On PostgreSQL, text columns use the "C" collation, so comparisons go by code, as
    // compareByCode describes. NOT NULL DEFAULT '' makes an absent value the empty string, which
    // the AS0001 header rows use for RESOURCEID.
    const QString text = db.isPostgres() ? QStringLiteral("TEXT COLLATE \"C\" NOT NULL DEFAULT ''")
                                         : QStringLiteral("TEXT NOT NULL DEFAULT ''");
    QStringList columns;
    for (const QString& c : t.columns)
        columns << QStringLiteral("%1 %2").arg(
            c, isInteger(t, c) ? QStringLiteral("INTEGER NOT NULL") : text);
    // Example: AS0002 gives "CREATE TABLE AS0002 (USERID TEXT NOT NULL DEFAULT '', PGMID ...,
    // PROFILEID ..., PRIMARY KEY (USERID, PGMID, PROFILEID))".
    if (t.keyCount > 0)
        columns << QStringLiteral("PRIMARY KEY (%1)")
                       .arg(t.columns.mid(0, t.keyCount).join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1%2 (%3)")
        .arg(ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString(), t.name,
             columns.join(QStringLiteral(", ")));
}

} // namespace

// Declared ahead so that create can call it.
void createTables(CompanyDatabase& db);

// The name matches in any case. The pointer is into the static list and stays valid while the
// program runs.
const TableDef* table(const QString& name) {
    for (const TableDef& t : tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// The statements are made without IF NOT EXISTS, so one table already present fails the whole
// creation and rolls back the others.
void create(CompanyDatabase& db) {
    // One transaction: one disk sync for all the tables.
    QSqlDatabase sql = db.database();
    if (!sql.transaction())
        db.raise(sql.lastError(), QStringLiteral("Creating the company tables"));
    try {
        createTables(db);
    } catch (...) {
        sql.rollback();
        throw;
    }
    if (!sql.commit())
        db.raise(sql.lastError(), QStringLiteral("Creating the company tables"));
}

void createTables(CompanyDatabase& db) {
    for (const TableDef& t : tables())
        db.exec(createStatement(db, t, false), QStringLiteral("Creating table %1").arg(t.name));
}

bool hasTable(CompanyDatabase& db, const QString& name) {
    // PostgreSQL keeps unquoted names in lower case.
    const QString sql =
        db.isPostgres()
            ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                             "current_schema() AND table_name = lower(?)")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = "
                             "? COLLATE NOCASE");
    QSqlQuery& q = db.run(sql, {name}, QStringLiteral("Looking for table %1").arg(name));
    const bool found = q.next() && q.value(0).toLongLong() > 0;
    q.finish();
    return found;
}

void createIfMissing(CompanyDatabase& db, const QString& name) {
    const TableDef* t = table(name);
    if (t == nullptr)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("There is no table %1 in a company database").arg(name));
    // Looked for first: a role that may not create tables can still use one
    // that is there.
    if (hasTable(db, t->name))
        return;
    try {
        // IF NOT EXISTS is used here because another program may create the table between the
        // check and this statement.
        db.exec(createStatement(db, *t, true), QStringLiteral("Creating table %1").arg(t->name));
    } catch (const RunError&) {
        // Another program starting at the same moment may have made it.
        if (!hasTable(db, t->name))
            throw;
    }
}

// IF EXISTS lets a database holding only some of the tables be dropped without an error.
void drop(CompanyDatabase& db) {
    for (const TableDef& t : tables())
        db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.name),
                QStringLiteral("Dropping table %1").arg(t.name));
}

} // namespace accpac::schema

namespace accpac::schema {

void insert(CompanyDatabase& db, const QString& tableName, const QList<QStringList>& rows) {
    const TableDef* t = table(tableName);
    if (t == nullptr)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("There is no table %1 in a company database").arg(tableName));
    const int width = static_cast<int>(t->columns.size());
    // Example: AS0001 has 5 columns, so each statement takes 180 rows and 900 placeholders. 1000
    // rows are written as five statements of 180 rows and one of 100.
    const int perStatement = std::max(1, 900 / width); // well within every placeholder limit
    const QString context = QStringLiteral("Writing table %1").arg(t->name);
    // One row's placeholder group, e.g. "(?,?,?,?,?)" for a width of 5.
    const QString one = QLatin1Char('(') +
                        QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) +
                        QLatin1Char(')');
    QSqlDatabase sql = db.database();
    if (!sql.transaction())
        db.raise(sql.lastError(), context);
    try {
        for (qsizetype start = 0; start < rows.size(); start += perStatement) {
            const qsizetype n = std::min<qsizetype>(perStatement, rows.size() - start);
            const QString statement = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                          .arg(t->name, t->columns.join(QStringLiteral(", ")),
                                               QStringList(n, one).join(QLatin1Char(',')));
            std::vector<QString> values;
            values.reserve(size_t(n * width));
            for (qsizetype r = start; r < start + n; ++r) {
                const QStringList& row = rows[r];
                // A row of the wrong width throws inside the try, which rolls back every batch
                // already run as well.
                if (row.size() != width)
                    throw RunError(err::InvalidProcedureCall,
                                   QStringLiteral("A row for %1 needs %2 values, not %3")
                                       .arg(t->name)
                                       .arg(width)
                                       .arg(row.size()));
                for (const QString& v : row)
                    values.push_back(v);
            }
            // Values are bound in row order, matching the placeholder groups left to right.
            db.run(statement, values, context).finish();
        }
    } catch (...) {
        sql.rollback();
        throw;
    }
    if (!sql.commit())
        db.raise(sql.lastError(), context);
}

} // namespace accpac::schema
