/*
 * Builds the scratch company databases the suites run on. backends() lists the backend names to
 * test. Each ScratchCompany opens a new database on one of them in Create mode and lays down the
 * schema. On PostgreSQL it drops its own schema again when destroyed. insert and addCompany load
 * rows through schema::insert in each table's column order.
 */
#include "test_support.h"

#include "platform/accpac/schema.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace accpac::testing {

std::vector<std::string> backends() {
    std::vector<std::string> all{"sqlite"};
    // The variable is counted as absent both when unset and when empty.
    if (!qEnvironmentVariableIsEmpty("QUORVANE_TEST_PG_URL"))
        all.push_back("postgresql");
    return all;
}

ScratchCompany::ScratchCompany(const std::string& backend) {
    if (backend == "postgresql") {
        // A random 64-bit number in lower-case hexadecimal gives each instance its own schema
        // name, such as t_ followed by up to 16 digits.
        schema_ = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        address_ =
            qEnvironmentVariable("QUORVANE_TEST_PG_URL") + QStringLiteral("?schema=") + schema_;
    } else {
        // The file lives in dir_, which is declared before db_, so the database is destroyed
        // before its folder is removed.
        address_ = dir_.filePath(QStringLiteral("company.sqlite"));
    }
    db_ = CompanyDatabase::open(address_, CompanyDatabase::Mode::Create);
    schema::create(*db_);
}

ScratchCompany::~ScratchCompany() {
    // Only the PostgreSQL case sets schema_. A failed drop becomes a test failure instead of an
    // exception leaving the destructor.
    if (!schema_.isEmpty() && db_) {
        try {
            db_->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_),
                      QStringLiteral("Dropping the test schema"));
        } catch (const RunError& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
    }
}

void ScratchCompany::insert(const QString& table, const QList<QStringList>& rows) {
    schema::insert(*db_, table, rows);
}

void ScratchCompany::addCompany(const QString& companyId) {
    // Seven values per row in COMPANY column order.
    insert(QStringLiteral("COMPANY"),
           {{companyId, QStringLiteral("Sample Company Ltd."), QStringLiteral("6.5A"),
             QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("/opt/accpac/programs"),
             QStringLiteral("/srv/accpac/shared")}});
    insert(QStringLiteral("APPLICATIONS"),
           {{QStringLiteral("1"), QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("AS"),
             QStringLiteral("00")},
            {QStringLiteral("2"), QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GL"),
             QStringLiteral("00")},
            {QStringLiteral("3"), QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("AR"),
             QStringLiteral("00")},
            {QStringLiteral("4"), QStringLiteral("GX"), QStringLiteral("65A"), QStringLiteral("GX"),
             QStringLiteral("01")}});
}

} // namespace accpac::testing
