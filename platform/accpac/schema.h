#pragma once

#include <QString>
#include <QStringList>

namespace accpac {

class CompanyDatabase;

// One table of the company database. The key is made of the first keyCount
// columns, in order; records are fetched in key order.
struct TableDef {
    QString name;
    QStringList columns;
    int keyCount = 0;
    bool isView = false; // can be opened as a view (all columns are text)
};

namespace schema {

// Every table of a company database: COMPANY, APPLICATIONS, AS0003, AS0001,
// AS0002, AS0022, and SIGNONS (the open sign-ons, see signon_table.h), which
// companies made before it existed lack until someone signs on.
const QList<TableDef>& tables();
// The table of that name (case-insensitive), or nullptr.
const TableDef* table(const QString& name);

// Creates the tables of a company database, with their keys. Text columns
// compare by character code on both backends. Throws RunError on failure.
void create(CompanyDatabase& db);

// Whether the company database has the table (in the selected schema).
bool hasTable(CompanyDatabase& db, const QString& name);

// Creates one table of tables() when the database lacks it, as sign-on does
// for SIGNONS in an older company. Never creates a schema. Throws RunError.
void createIfMissing(CompanyDatabase& db, const QString& name);

// Drops the tables (for --force re-creation of a PostgreSQL company).
void drop(CompanyDatabase& db);

} // namespace schema
} // namespace accpac

namespace accpac::schema {

// Inserts rows (values in column order, as text) into table, in multi-row
// statements of bound values inside one transaction. Throws RunError.
void insert(CompanyDatabase& db, const QString& table, const QList<QStringList>& rows);

} // namespace accpac::schema
