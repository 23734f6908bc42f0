// A company on the PostgreSQL server of QUORVANE_TEST_PG_URL: what opening it
// may change, and how long a frozen server may hold a statement.
#include "platform/accpac/database.h"
#include "platform/accpac/schema.h"
#include "platform/run_error.h"
#include "platform/testing/freezing_proxy.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using accpac::CompanyDatabase;
using accpac::DatabaseAddress;
using platform::testing::FreezingProxy;

namespace {

// Reads the variable afresh on each call; an empty result, as when it is unset, is what makes
// every test in this file skip.
QString serverUrl() {
    return qEnvironmentVariable("QUORVANE_TEST_PG_URL");
}

TEST(Postgres, OpeningACompanyNeverCreatesItsSchema) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    // A random 32-bit value in hex makes a name no earlier run is likely to have left, so this
    // test needs no cleanup of its own.
    const QString schema =
        QStringLiteral("t_missing_%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    // Both modes that open rather than make a company must refuse a missing schema; Create is the
    // mode expected to make one, as the next test shows.
    for (auto mode : {CompanyDatabase::Mode::OpenCompany, CompanyDatabase::Mode::OpenExisting}) {
        try {
            CompanyDatabase::open(serverUrl() + QStringLiteral("?schema=") + schema, mode);
            ADD_FAILURE() << "a missing schema was opened";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::NotACompany);
            EXPECT_TRUE(e.description().contains(QStringLiteral("does not exist")))
                << e.description().toStdString();
        }
    }
    // The bare server URL, with no schema, gives a connection from which pg_namespace can be
    // searched after the failed opens.
    auto db = CompanyDatabase::open(serverUrl(), CompanyDatabase::Mode::OpenExisting);
    // The schema name is bound to the placeholder; a count of 0 shows neither refused open left
    // the schema behind.
    QSqlQuery& q = db->run(QStringLiteral("SELECT COUNT(*) FROM pg_namespace WHERE nspname = ?"),
                           {schema}, QStringLiteral("test"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "the schema was created";
    // Releases the result held inside db before db goes out of scope.
    q.finish();
}

// "order" is reserved in SQL, so the schema only works if every statement that names it quotes it.
TEST(Postgres, ASchemaMayBeNamedAsAReservedWord) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    auto server = CompanyDatabase::open(serverUrl(), CompanyDatabase::Mode::OpenExisting);
    // The DROP runs before and after, so a schema left by an aborted run cannot make the Create
    // open collide.
    const QString drop = QStringLiteral("DROP SCHEMA IF EXISTS \"order\" CASCADE");
    server->exec(drop, QStringLiteral("test"));
    const QString address = serverUrl() + QStringLiteral("?schema=order");
    {
        // The block ends made's life, closing that connection before the company is opened again
        // in the default mode.
        auto made = CompanyDatabase::open(address, CompanyDatabase::Mode::Create);
        accpac::schema::create(*made);
        accpac::schema::insert(
            *made, QStringLiteral("COMPANY"),
            {{QStringLiteral("ORDER"), QStringLiteral("Order Ltd."), QStringLiteral("6.5A"),
              QStringLiteral("1"), QStringLiteral("2"), QString(), QString()}});
    }
    // Reading the COMPANY row back through the default mode shows the quoted schema is found
    // again, not only created.
    auto db = CompanyDatabase::open(address);
    QSqlQuery& q =
        db->run(QStringLiteral("SELECT COMPANYID FROM COMPANY"), {}, QStringLiteral("test"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ORDER"));
    q.finish();
    // The company connection is closed before the CASCADE drop of the schema it was using.
    db.reset();
    server->exec(drop, QStringLiteral("test"));
}

TEST(Postgres, AFrozenServerFailsTheStatementOnceItsTimeIsUp) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    accpac::testing::ScratchCompany company("postgresql");
    company.addCompany();
    const DatabaseAddress server = DatabaseAddress::parse(company.address());
    // The proxy forwards to the real host and port until freeze() stops it answering.
    FreezingProxy proxy(server.host, server.port);
    QString through = company.address();
    // Only the ":port/" part is swapped, so the same company is reached with the proxy in between.
    through.replace(QStringLiteral(":%1/").arg(server.port),
                    QStringLiteral(":%1/").arg(proxy.port()));
    // The timeout is appended with "&", so the scratch address already carries a query string; 2
    // here is what the expected "within 2 s" text refers to.
    auto db = CompanyDatabase::open(through + QStringLiteral("&timeout=2"));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM APPLICATIONS");
    // Before the freeze the same count passes through the proxy and sees 4 rows, so a later
    // failure can come only from the freeze.
    QSqlQuery& before = db->run(count, {}, QStringLiteral("Counting"));
    ASSERT_TRUE(before.next());
    EXPECT_EQ(before.value(0).toInt(), 4);
    before.finish();

    proxy.freeze();
    try {
        // Must throw DatabaseFailure once the 2 s are up instead of waiting on the frozen
        // connection.
        db->run(count, {}, QStringLiteral("Counting"));
        ADD_FAILURE() << "a frozen server answered";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::DatabaseFailure);
        EXPECT_TRUE(e.description().contains(QStringLiteral("did not answer within 2 s")))
            << e.description().toStdString();
    }
}

} // namespace
