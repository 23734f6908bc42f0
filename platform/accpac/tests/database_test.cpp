/*
 * Tests how company database addresses are parsed and classified, and how CompanyDatabase::open
 * fails. Missing, corrupt, foreign, locked and unreachable databases each get their own RunError
 * number, with a description naming the cause. openError turns a throwing open into a returned
 * error, so each test can check the number and the text. ScratchCompany supplies throwaway
 * companies on each backend. The last test selects every declared column of every schema table, so
 * a table or column the schema declares but the created database lacks makes that run call fail.
 */
#include "platform/accpac/database.h"
#include "platform/accpac/schema.h"
#include "platform/run_error.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using accpac::CompanyDatabase;
using accpac::DatabaseAddress;

namespace {

// The RunError an open throws (number 0 when it does not throw).
RunError openError(const QString& address) {
    // The opened database is discarded at once: only whether open throws matters here.
    try {
        CompanyDatabase::open(address);
    } catch (const RunError& e) {
        return e;
    }
    // Number 0 stands for a successful open, so comparing it with an err:: code fails as an
    // ordinary expectation rather than as an uncaught exception.
    return RunError(0, QString());
}

TEST(DatabaseAddress, TellsLocalFromRemoteServers) {
    struct Case {
        const char* text;
        bool postgres;
        bool remote;
        const char* server;
    };
    // Loopback hosts in every form count as local with an empty serverName: IPv4, a name,
    // bracketed IPv6, and a socket folder given as host=. A real remote host is remote, and its
    // serverName is the host alone, without user or port. Both the postgresql and postgres schemes
    // are read as PostgreSQL. A plain file name is SQLite.
    const Case cases[] = {
        {"/srv/demco.sqlite", false, false, ""},
        {"demco.sqlite", false, false, ""},
        {"postgresql://postgres@127.0.0.1:5433/demco", true, false, ""},
        {"postgresql://localhost/demco", true, false, ""},
        {"postgresql://[::1]:5432/demco", true, false, ""},
        {"postgresql:///demco?host=/var/run/postgresql", true, false, ""},
        {"postgres://accpac@db.example.com:6543/demco", true, true, "db.example.com"},
        {"postgresql://10.0.0.7/demco", true, true, "10.0.0.7"},
    };
    for (const auto& c : cases) {
        const DatabaseAddress address = DatabaseAddress::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(address.isPostgres(), c.postgres) << c.text;
        EXPECT_EQ(address.isRemote(), c.remote) << c.text;
        EXPECT_EQ(address.serverName(), QString::fromLatin1(c.server)) << c.text;
    }
    const DatabaseAddress pg =
        DatabaseAddress::parse(QStringLiteral("postgresql://acc@h:6543/demco"));
    EXPECT_EQ(pg.user, QStringLiteral("acc"));
    EXPECT_EQ(pg.port, 6543);
    EXPECT_EQ(pg.databaseName, QStringLiteral("demco"));
    // A relative SQLite file name is made absolute when it is parsed, so the database no longer
    // depends on the working directory.
    EXPECT_TRUE(
        QFileInfo(DatabaseAddress::parse(QStringLiteral("demco.sqlite")).path).isAbsolute());
}

TEST(DatabaseAddress, RejectsPasswordsAndOddAddresses) {
    // Each text must be refused with BadDatabaseAddress: an empty address, an embedded password,
    // no database name, an unknown scheme, and query values that are not accepted. The description
    // must never echo the password back.
    const char* bad[] = {"",
                         "postgresql://u:secret@h/db",
                         "postgresql://h/",
                         "mysql://h/db",
                         "postgresql://h/db?schema=Robert';DROP",
                         "postgresql://h/db?sslmode=x"};
    for (const char* text : bad) {
        try {
            DatabaseAddress::parse(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::BadDatabaseAddress) << text;
            EXPECT_FALSE(e.description().contains(QStringLiteral("secret"))) << text;
        }
    }
}

TEST(CompanyDatabase, OpeningAMissingFileNeitherWorksNorCreatesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone.sqlite"));
    // Without Mode::Create, open must report FileNotFound and name the path. The exists check
    // shows that opening did not create an empty file as a side effect.
    const RunError e = openError(path);
    EXPECT_EQ(e.number(), err::FileNotFound);
    EXPECT_TRUE(e.description().contains(path));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CompanyDatabase, ACorruptFileIsNotADatabase) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corrupt.sqlite"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' are not a SQLite file, so open fails with DatabaseFailure. The size check
    // afterwards shows the failed open left the file untouched.
    f.write(QByteArray(8192, 'x'));
    f.close();
    const RunError e = openError(path);
    EXPECT_EQ(e.number(), err::DatabaseFailure);
    EXPECT_TRUE(e.description().contains(QStringLiteral("not a company database")))
        << e.description().toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 8192);
}

TEST(CompanyDatabase, ADatabaseWithoutTheCompanyIsRefused) {
    // A scratch company has the tables but no COMPANY row. The second file, made with
    // Mode::Create, holds only an unrelated table. Both are NotACompany, and the second must name
    // the COMPANY table.
    accpac::testing::ScratchCompany empty("sqlite");
    EXPECT_EQ(openError(empty.address()).number(), err::NotACompany); // tables, no row

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.sqlite"));
    {
        auto db = CompanyDatabase::open(path, CompanyDatabase::Mode::Create);
        db->exec(QStringLiteral("CREATE TABLE NOTES (TEXT TEXT)"), QStringLiteral("test"));
    }
    const RunError e = openError(path);
    EXPECT_EQ(e.number(), err::NotACompany);
    EXPECT_TRUE(e.description().contains(QStringLiteral("COMPANY")));
}

TEST(CompanyDatabase, ALockedDatabaseGivesAClearErrorSoon) {
    accpac::testing::ScratchCompany company("sqlite");
    company.addCompany();
    // A plain Qt connection named "locker" holds BEGIN EXCLUSIVE on the company file, so open must
    // report DatabaseLocked instead of succeeding.
    QSqlDatabase other =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    {
        other.setDatabaseName(company.address());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const RunError e = openError(company.address());
        EXPECT_EQ(e.number(), err::DatabaseLocked);
        EXPECT_TRUE(e.description().contains(QStringLiteral("locked")))
            << e.description().toStdString();
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    // The handle is released before removeDatabase, so no copy still refers to the connection. The
    // final open shows the lock was given back.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_NO_THROW(CompanyDatabase::open(company.address()));
}

TEST(CompanyDatabase, AnUnreachableServerIsNamed) {
    // A port that nothing listens on: bind one, then let it go.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the server leaves that port unbound, so the
    // connection is refused and the error must name the host and port.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const RunError e =
        openError(QStringLiteral("postgresql://postgres@127.0.0.1:%1/demco").arg(port));
    EXPECT_EQ(e.number(), err::DatabaseFailure);
    EXPECT_TRUE(e.description().contains(QStringLiteral("127.0.0.1:%1").arg(port)))
        << e.description().toStdString();
}

TEST(CompanyDatabase, SchemaHasTheTablesAndKeys) {
    for (const auto& backend : accpac::testing::backends()) {
        accpac::testing::ScratchCompany company(backend);
        // A second insert of the same AS0002 row must throw, which shows the key exists on each
        // backend.
        company.insert(QStringLiteral("AS0002"),
                       {{QStringLiteral("U1"), QStringLiteral("AS"), QStringLiteral("ADMINS")}});
        // The key refuses a duplicate.
        EXPECT_THROW(company.insert(
                         QStringLiteral("AS0002"),
                         {{QStringLiteral("U1"), QStringLiteral("AS"), QStringLiteral("ADMINS")}}),
                     RunError)
            << backend;
        for (const auto& table : accpac::schema::tables()) {
            // Each table is read with its declared columns, so a column the schema lists but the
            // backend lacks makes this run fail.
            QSqlQuery& q =
                company.db().run(QStringLiteral("SELECT %1 FROM %2")
                                     .arg(table.columns.join(QLatin1Char(',')), table.name),
                                 {}, QStringLiteral("test"));
            q.finish();
        }
    }
}

} // namespace
