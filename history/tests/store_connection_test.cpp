// Opening and creating the history database: the time-outs of a PostgreSQL
// history, its schema names, programs starting together on a new history, and
// who may read a new SQLite history.

#include "history/history_store.h"
#include "platform/accpac/database.h"
#include "platform/run_error.h"
#include "platform/testing/freezing_proxy.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace history;

namespace {

QString serverUrl() {
    return qEnvironmentVariable("QUORVANE_TEST_PG_URL");
}

MatrixRows smallMatrix() {
    MatrixRows m;
    m.append({QStringLiteral("ADMIN"), QStringLiteral("Administrator"), QStringLiteral("ADMINS"),
              QStringLiteral("Admins"), QStringLiteral("AS"), QStringLiteral("Security"),
              QStringLiteral("62A"), QStringLiteral("ASUSERS"), QStringLiteral("Users")});
    return m;
}

SnapshotInfo someInfo() {
    SnapshotInfo info;
    info.companyId = QStringLiteral("SAMLTD");
    info.companyName = QStringLiteral("Sample Ltd");
    info.module = QStringLiteral("All");
    info.takenBy = QStringLiteral("ADMIN");
    return info;
}

// A schema of the test server, dropped before and after the test.
class ServerSchema {
public:
    explicit ServerSchema(const QString& name) : name_(name) { drop(); }
    ~ServerSchema() { drop(); }
    ServerSchema(const ServerSchema&) = delete;
    ServerSchema& operator=(const ServerSchema&) = delete;

    // The history's address in the schema, through host:port when given.
    QString address(int port = 0) const {
        QString url = serverUrl();
        if (port != 0) {
            const accpac::DatabaseAddress server = accpac::DatabaseAddress::parse(url);
            url.replace(QStringLiteral(":%1/").arg(server.port), QStringLiteral(":%1/").arg(port));
        }
        return url + QStringLiteral("?schema=") + name_;
    }

private:
    void drop() {
        auto db =
            accpac::CompanyDatabase::open(serverUrl(), accpac::CompanyDatabase::Mode::OpenExisting);
        db->exec(
            QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(accpac::quotedIdentifier(name_)),
            QStringLiteral("test"));
    }

    QString name_;
};

QString freshName(const char* prefix) {
    return QStringLiteral("%1_%2")
        .arg(QLatin1String(prefix))
        .arg(QRandomGenerator::global()->generate(), 0, 16);
}

} // namespace

// Through a proxy that stops answering, a statement fails once the URL's
// time-out is up, as on a company database.
TEST(HistoryConnection, AServerThatStopsAnsweringFailsOnceTheTimeOutIsUp) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    const ServerSchema schema(freshName("h_frozen"));
    const accpac::DatabaseAddress server = accpac::DatabaseAddress::parse(serverUrl());
    platform::testing::FreezingProxy proxy(server.host, server.port);
    HistoryStore store(schema.address(proxy.port()) + QStringLiteral("&timeout=2"));
    SnapshotInfo kept = someInfo();
    store.keep(kept, smallMatrix());

    // Without a time-out of its own the history would wait until the proxy
    // gives up, with another message.
    proxy.freeze(std::chrono::seconds(30));
    try {
        store.list();
        ADD_FAILURE() << "a frozen server answered";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::DatabaseFailure);
        EXPECT_TRUE(e.description().contains(QStringLiteral("did not answer within 2 s")))
            << e.description().toStdString();
    }
}

TEST(HistoryConnection, ASchemaMayBeNamedAsAReservedWord) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    const ServerSchema reserved(QStringLiteral("freeze"));
    SnapshotInfo kept = someInfo();
    HistoryStore(reserved.address()).keep(kept, smallMatrix());
    EXPECT_EQ(HistoryStore(reserved.address()).list().size(), 1);
}

// Ten programs starting together on a new schema: every one keeps its snapshot.
TEST(HistoryConnection, ProgramsStartingTogetherOnANewSchemaAllKeepTheirSnapshot) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    const ServerSchema shared(freshName("h_parallel"));
    constexpr int programs = 10;
    std::vector<QString> errors(programs);
    std::latch start(programs);
    std::vector<std::thread> threads;
    for (int i = 0; i < programs; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                HistoryStore store(shared.address());
                SnapshotInfo info = someInfo();
                store.keep(info, smallMatrix());
            } catch (const RunError& e) {
                errors[size_t(i)] = e.description();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < programs; ++i)
        EXPECT_TRUE(errors[size_t(i)].isEmpty()) << i << ": " << errors[size_t(i)].toStdString();
    EXPECT_EQ(HistoryStore(shared.address()).list().size(), programs);
}

// A new SQLite history is its owner's alone under the usual umask, and so are
// the journal and WAL files SQLite writes beside it.
TEST(HistoryConnection, NewSqliteHistoryIsPrivate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const mode_t previousMask = ::umask(022);
    {
        SnapshotInfo kept = someInfo();
        HistoryStore(path).keep(kept, smallMatrix());
    }
    const auto modeOf = [](const QString& file) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        return st.st_mode & 0777;
    };
    EXPECT_EQ(modeOf(path), 0600u);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("j"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        const QString write = QStringLiteral("INSERT INTO history_meta (name, value) VALUES "
                                             "('probe%1', 'x')");
        // A rollback journal lives while a write is under way.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(q.exec(write.arg(1)));
        EXPECT_EQ(modeOf(path + QStringLiteral("-journal")), 0600u);
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));
        // A WAL and its index live while the database is open.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        ASSERT_TRUE(q.exec(write.arg(2)));
        EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600u);
        EXPECT_EQ(modeOf(path + QStringLiteral("-shm")), 0600u);
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("j"));
    ::umask(previousMask);
}
