// The history database: round trips on each backend, and the failures a user
// meets (locked, read-only, newer version, damaged) each giving a clear error
// with the snapshots already kept left as they were.

#include "history/history_store.h"
#include "history/snapshot_codec.h"
#include "platform/run_error.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace history;

namespace {

// A reproducible matrix: the same seed always gives the same rows, so two calls such as
// sampleMatrix(100, 3) compare text for text. Users range over 0 to 49 and resources over 0 to
// 299, so they repeat across many rows. User names carry a comma and quotes, and the application
// name carries a non-ASCII letter. Rows where i % 7 is 0 (0, 7, 14 and so on) get an empty
// description.
MatrixRows sampleMatrix(int rows, quint32 seed) {
    QRandomGenerator rng(seed);
    MatrixRows m;
    for (int i = 0; i < rows; ++i) {
        const int user = int(rng.bounded(50));
        m.append({QStringLiteral("U%1").arg(user), QStringLiteral("Name, \"%1\"").arg(user),
                  QStringLiteral("G%1").arg(rng.bounded(8)), QStringLiteral("Grp"),
                  QStringLiteral("A%1").arg(rng.bounded(5)), QStringLiteral("App é"),
                  QStringLiteral("65A"), QStringLiteral("R%1").arg(rng.bounded(300)),
                  i % 7 ? QStringLiteral("Desc") : QString()});
    }
    return m;
}

// The rows as text, for comparing matrices with different dictionaries.
QList<QStringList> texts(const MatrixRows& m) {
    // Row values are numbers into the matrix's own dictionary. Mapping each one through m.text
    // gives rows that compare equal whatever numbering each matrix used.
    QList<QStringList> out;
    for (const Row& row : m.rows()) {
        QStringList r;
        for (quint32 v : row)
            r << m.text(v);
        out << r;
    }
    return out;
}

// Every selection field is filled with the same values, so snapshots differ only where a test
// changes them. An empty string gives a null QDateTime.
SnapshotInfo infoAt(const QString& when) {
    SnapshotInfo info;
    info.takenAt = QDateTime::fromString(when, Qt::ISODate);
    info.companyId = QStringLiteral("SAMLTD");
    info.companyName = QStringLiteral("Sample Ltd");
    info.toUser = QStringLiteral("ZZZZZZZZ");
    info.module = QStringLiteral("All");
    info.takenBy = QStringLiteral("ADMIN");
    return info;
}

// SQLite always runs. PostgreSQL joins only when QUORVANE_TEST_PG_URL is set, so the suite runs
// without a server.
std::vector<std::string> backends() {
    std::vector<std::string> all{"sqlite"};
    if (!qEnvironmentVariableIsEmpty("QUORVANE_TEST_PG_URL"))
        all.push_back("postgresql");
    return all;
}

class StoreOnBackend : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            // A random 64-bit hexadecimal name keeps repeated or concurrent runs on one server
            // from sharing a schema. The store is pointed at it through the ?schema= part of the
            // address.
            schema = QStringLiteral("h_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
            address =
                qEnvironmentVariable("QUORVANE_TEST_PG_URL") + QStringLiteral("?schema=") + schema;
        } else {
            address = dir.filePath(QStringLiteral("history.sqlite"));
        }
    }
    void TearDown() override {
        // Only the PostgreSQL run sets schema. The SQLite file goes away with the temporary
        // directory.
        if (schema.isEmpty())
            return;
        dropSchema();
    }
    void dropSchema();

    QTemporaryDir dir;
    QString address;
    QString schema;
};

void StoreOnBackend::dropSchema() {
    // A separate Qt connection is built from the parts of the URL. It uses port 5432 when the URL
    // has none, and the path without its leading slash as the database name.
    const QUrl url(qEnvironmentVariable("QUORVANE_TEST_PG_URL"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("drop"));
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        ASSERT_TRUE(db.open());
        // The name is h_ followed by hexadecimal digits, so it is used without quoting.
        QSqlQuery(db).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    }
    // Qt wants no QSqlDatabase copy alive when a connection is removed, hence the inner block.
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));
}

} // namespace

TEST_P(StoreOnBackend, KeepsListsReadsFindsByDateAndForgets) {
    HistoryStore store(address);
    EXPECT_TRUE(store.list().isEmpty());
    // More rows than one block holds, and an empty matrix.
    const MatrixRows big = sampleMatrix(70000, 1);
    const MatrixRows empty;
    SnapshotInfo first = infoAt(QStringLiteral("2026-09-30T16:00:00Z"));
    SnapshotInfo second = infoAt(QStringLiteral("2026-12-01T09:00:00Z"));
    second.companyId = QStringLiteral("OTHER");
    SnapshotInfo third = infoAt(QStringLiteral("2026-12-02T09:00:00Z"));
    // keep returns the new snapshot's id, and ids grow in keeping order. It also writes rowCount,
    // rowsSha256 and id back into the info passed in, which the checks below compare with.
    const qint64 a = store.keep(first, big);
    const qint64 b = store.keep(second, empty);
    const qint64 c = store.keep(third, big);
    EXPECT_LT(a, b);
    EXPECT_EQ(first.rowCount, 70000);

    // list returns the snapshots in keeping order, so all[1] is the empty one.
    const QList<SnapshotInfo> all = store.list();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].id, a);
    EXPECT_EQ(all[0].takenAt, first.takenAt);
    EXPECT_EQ(all[0].companyName, QStringLiteral("Sample Ltd"));
    EXPECT_EQ(all[1].rowCount, 0);

    const Snapshot read = store.read(a);
    EXPECT_EQ(texts(read.matrix), texts(big));
    EXPECT_EQ(store.read(b).matrix.rowCount(), 0);

    // b was taken at 09:00 on 1 December, so it counts for that date when any company is allowed.
    // Asking for SAMLTD skips b, whose company is OTHER, and gives a. By 31 December c is the
    // latest SAMLTD snapshot. Nothing was taken on or before 1 September.
    EXPECT_EQ(store.latestOnOrBefore(QDate(2026, 12, 1), {})->id, b);
    EXPECT_EQ(store.latestOnOrBefore(QDate(2026, 12, 1), QStringLiteral("SAMLTD"))->id, a);
    EXPECT_EQ(store.latestOnOrBefore(QDate(2026, 12, 31), QStringLiteral("SAMLTD"))->id, c);
    EXPECT_FALSE(store.latestOnOrBefore(QDate(2026, 9, 1), {}));

    // The hash is of the texts, not of how they were numbered.
    EXPECT_EQ(all[0].rowsSha256.size(), 64);
    EXPECT_EQ(all[0].rowsSha256, first.rowsSha256);
    EXPECT_EQ(rowsSha256(read.matrix), first.rowsSha256);
    // The empty matrix and the 70000-row one hash differently.
    EXPECT_NE(all[0].rowsSha256, all[1].rowsSha256);

    // forget succeeds once; the second call finds b already gone and returns false. The record
    // keeps the snapshot's info, hash included, with who forgot it and where. Its time lies within
    // a minute of now in UTC.
    EXPECT_TRUE(store.forget(b, QStringLiteral("auditor"), QStringLiteral("desk1")));
    EXPECT_FALSE(store.forget(b, QStringLiteral("auditor"), QStringLiteral("desk1")));
    const QList<ForgottenSnapshot> forgotten = store.forgotten();
    ASSERT_EQ(forgotten.size(), 1);
    EXPECT_EQ(forgotten[0].snapshot.id, b);
    EXPECT_EQ(forgotten[0].snapshot.companyId, QStringLiteral("OTHER"));
    EXPECT_EQ(forgotten[0].snapshot.rowsSha256, second.rowsSha256);
    EXPECT_EQ(forgotten[0].forgottenBy, QStringLiteral("auditor"));
    EXPECT_EQ(forgotten[0].forgottenOn, QStringLiteral("desk1"));
    EXPECT_LE(qAbs(forgotten[0].forgottenAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
    // Once forgotten, a snapshot cannot be found or read.
    EXPECT_FALSE(store.find(b));
    EXPECT_THROW(store.read(b), RunError);
    // A second connection sees the same history.
    HistoryStore again(address);
    ASSERT_EQ(again.list().size(), 2);
    EXPECT_EQ(texts(again.read(c).matrix), texts(big));
}

// Each instance is named after its backend, so a failure shows whether it came from sqlite or
// postgresql.
INSTANTIATE_TEST_SUITE_P(Backends, StoreOnBackend, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return info.param; });

// Each failure leaves the kept snapshot readable and adds nothing.
TEST(HistoryStoreFailures, ClearErrorsAndNothingLost) {
    // spoil runs after the first keep, and mend restores the file so the kept snapshot can be
    // checked at the end. failsOnOpen says whether the error must come from the constructor or
    // from the second keep.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil; // before the second keep
        std::function<void(const QString& path)> mend;  // undoes it
        const char* expected;                           // in the error text
        bool failsOnOpen;
    };
    std::unique_ptr<QSqlDatabase> locker;
    const Case cases[] = {
        {"locked",
         [&](const QString& path) {
             // A second connection holding BEGIN EXCLUSIVE keeps the file locked. It stays
             // registered as "locker" until mend rolls back and removes it.
             QSqlDatabase db =
                 QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
             db.setDatabaseName(path);
             ASSERT_TRUE(db.open());
             ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
         },
         [](const QString&) {
             {
                 QSqlDatabase db = QSqlDatabase::database(QStringLiteral("locker"));
                 QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                 db.close();
             }
             QSqlDatabase::removeDatabase(QStringLiteral("locker"));
         },
         "in use by another program", false},
        {"read-only",
         [](const QString& path) {
             // Nobody may write the file any more. mend gives the owner read and write again.
             QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
         },
         [](const QString& path) {
             QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
         },
         "read-only", false},
        {"newer version",
         [](const QString& path) {
             {
                 // Setting schema_version to 7 makes the file look written by a later schema. mend
                 // writes 2 back, and the store opens that.
                 QSqlDatabase db =
                     QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                 db.setDatabaseName(path);
                 ASSERT_TRUE(db.open());
                 ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral(
                     "UPDATE history_meta SET value = '7' WHERE name = 'schema_version'")));
             }
             QSqlDatabase::removeDatabase(QStringLiteral("newer"));
         },
         [](const QString& path) {
             {
                 QSqlDatabase db =
                     QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                 db.setDatabaseName(path);
                 ASSERT_TRUE(db.open());
                 QSqlQuery(db).exec(QStringLiteral(
                     "UPDATE history_meta SET value = '2' WHERE name = 'schema_version'"));
             }
             QSqlDatabase::removeDatabase(QStringLiteral("newer"));
         },
         "written by a newer version", true},
    };
    const MatrixRows matrix = sampleMatrix(500, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        SnapshotInfo kept = infoAt(QStringLiteral("2026-10-01T08:00:00Z"));
        // The snapshot every case must find intact afterwards.
        HistoryStore(path).keep(kept, matrix);
        c.spoil(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file's bytes before the failing attempt, compared afterwards to show that nothing
        // was written.
        const QByteArray before = file.readAll();
        file.close();
        try {
            // A 100 ms busy time-out keeps the locked case short.
            HistoryStore store(path, HistoryStore::Options{.busyTimeoutMs = 100});
            // Reached only when the constructor succeeded. For the newer-version case that is
            // itself a failure.
            ASSERT_FALSE(c.failsOnOpen) << "opened";
            // Reading still works where writing does not.
            if (std::string(c.name) == "read-only") {
                EXPECT_EQ(store.list().size(), 1);
            }
            SnapshotInfo next = infoAt(QStringLiteral("2026-11-01T08:00:00Z"));
            // Every case must throw here or earlier. Getting past this line means the keep went
            // through.
            store.keep(next, matrix);
            ADD_FAILURE() << "kept";
        } catch (const RunError& error) {
            EXPECT_TRUE(error.description().contains(QLatin1String(c.expected)))
                << error.description().toStdString();
            // The message must also contain the file's path.
            EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (std::string(c.name) != "locked") { // the locker's journal may differ
            EXPECT_EQ(file.readAll(), before);
        }
        file.close();
        c.mend(path);
        // After mend the history holds just the first snapshot, with its rows as kept.
        HistoryStore store(path);
        ASSERT_EQ(store.list().size(), 1);
        EXPECT_EQ(texts(store.read(kept.id).matrix), texts(matrix));
    }
}

// A SQLite file holding only a COMPANY table is refused, and its bytes stay the same, so no
// history tables were added to it.
TEST(HistoryStoreFailures, AnotherProgramsDatabaseIsLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("company.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("c"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE COMPANY (ID TEXT)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("c"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    try {
        HistoryStore store(path);
        ADD_FAILURE() << "opened";
    } catch (const RunError& error) {
        EXPECT_TRUE(error.description().contains(QLatin1String("is not a history database")))
            << error.description().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

namespace {

// Runs change on the history file behind the store's back, as another
// program would.
void alterFile(const QString& path, const std::function<void(QSqlQuery&)>& change) {
    {
        // The connection is scoped so that it is gone before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("x"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        change(q);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
}

// A block as the history keeps it: a big-endian length, then a zlib stream.
QByteArray withDeclaredLength(QByteArray block, quint32 length) {
    // qCompress output starts with the uncompressed length as four big-endian bytes. This
    // overwrites them, most significant first: 100 becomes 00 00 00 64 and 0xFFFFFFFF becomes FF
    // FF FF FF. The zlib stream after them is left as it was.
    for (int i = 0; i < 4; ++i)
        block[i] = char(length >> (24 - 8 * i));
    return block;
}

} // namespace

TEST(HistoryStoreFailures, DamagedSnapshotIsReportedNotMisread) {
    // Every count and size the history holds, made impossible one at a time:
    // each is refused as damaged before anything is sized by it.
    const QByteArray bomb = qCompress(QByteArray(16 << 20, '\0'));
    // A text changed to another of the same length: every count still holds,
    // only the SHA-256 kept with the rows tells.
    QStringList altered = sampleMatrix(100, 3).values();
    // Grp is every row's group name, so it is among the values. Grx keeps the same length.
    altered.replace(altered.indexOf(QStringLiteral("Grp")), QStringLiteral("Grx"));
    // Block 0 holds the packed texts and block 1 the rows, and a 100-row snapshot has only these
    // two, so each WHERE block_no picks one row. Counts are broken in the snapshots row, lengths
    // and streams in the blocks. The last entries change only what the stored hashes can reveal.
    const struct {
        const char* name;
        const char* sql;
        // A null QByteArray binds nothing. The "no data" case writes its empty blob through the
        // SQL itself.
        QByteArray data; // bound to the statement's ?, when there is one
    } damages[] = {
        {"row count -1", "UPDATE snapshots SET row_count = -1", {}},
        {"row count 10^15", "UPDATE snapshots SET row_count = 1000000000000000", {}},
        {"one row more than kept", "UPDATE snapshots SET row_count = 101", {}},
        {"no rows but a block of them", "UPDATE snapshots SET row_count = 0", {}},
        {"text count 0", "UPDATE snapshots SET value_count = 0", {}},
        {"text count -1", "UPDATE snapshots SET value_count = -1", {}},
        {"text count 10^15", "UPDATE snapshots SET value_count = 1000000000000000", {}},
        {"fewer texts than the rows use", "UPDATE snapshots SET value_count = 2", {}},
        {"rows cut short",
         "UPDATE snapshot_blocks SET data = X'00000010789c0b' WHERE block_no = 1",
         {}},
        {"no data", "UPDATE snapshot_blocks SET data = X'' WHERE block_no = 1", {}},
        {"rows not compressed", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 1",
         QByteArray(64, '\x7f')},
        {"rows declaring 4 GB", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 1",
         withDeclaredLength(qCompress(QByteArray(100, '\1')), 0xFFFFFFFF)},
        {"texts declaring 4 GB", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 0",
         withDeclaredLength(qCompress(QByteArray(100, '\1')), 0xFFFFFFFF)},
        {"16 MB of rows", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 1", bomb},
        {"16 MB of texts", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 0", bomb},
        {"16 MB declared as 100 bytes", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 1",
         withDeclaredLength(bomb, 100)},
        {"rows of garbage", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 1",
         qCompress(QByteArray(4000, '\xff'))},
        {"a missing block", "DELETE FROM snapshot_blocks WHERE block_no = 1", {}},
        {"a block out of place", "UPDATE snapshot_blocks SET block_no = 7 WHERE block_no = 1", {}},
        {"a text altered", "UPDATE snapshot_blocks SET data = ? WHERE block_no = 0",
         codec::packValues(altered)},
        {"the rows' SHA-256 altered",
         "UPDATE snapshots SET rows_sha256 = "
         "'0000000000000000000000000000000000000000000000000000000000000000'",
         {}},
        {"a block too many",
         "INSERT INTO snapshot_blocks SELECT snapshot_id, 2, data FROM snapshot_blocks WHERE "
         "block_no = 1",
         {}},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        SnapshotInfo kept = infoAt(QStringLiteral("2026-10-01T08:00:00Z"));
        // Each damage starts from a fresh file holding one sound snapshot.
        HistoryStore(path).keep(kept, sampleMatrix(100, 3));
        alterFile(path, [&](QSqlQuery& q) {
            ASSERT_TRUE(q.prepare(QString::fromLatin1(damage.sql)));
            if (!damage.data.isNull())
                q.addBindValue(damage.data);
            ASSERT_TRUE(q.exec());
            // Exactly one row must change, so each damage lands where its name says.
            ASSERT_EQ(q.numRowsAffected(), 1);
        });
        // Opening succeeds; the damage must show up when the snapshot is read.
        HistoryStore store(path);
        try {
            store.read(kept.id);
            ADD_FAILURE() << "read a damaged snapshot";
        } catch (const RunError& error) {
            // Every damage must come out as a RunError of DatabaseFailure. Any other
            // std::exception escaping fails the test.
            EXPECT_EQ(error.number(), err::DatabaseFailure);
            EXPECT_TRUE(error.description().contains(QLatin1String("damaged")) ||
                        error.description().contains(QLatin1String("incomplete")))
                << error.description().toStdString();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "escaped as " << error.what();
        }
    }
}

// A snapshot kept before the digest of its blocks was, or whose digest is
// wrong, has its rows hashed: a sound one reads, an altered one is refused.
// Forgetting a snapshot takes its digest with it.
TEST(HistoryStoreFailures, RowsAreHashedWhereTheBlocksDigestCannotVouchForThem) {
    QStringList altered = sampleMatrix(100, 3).values();
    altered.replace(altered.indexOf(QStringLiteral("Grp")), QStringLiteral("Grx"));
    const struct {
        const char* name;
        const char* sql;
    } digests[] = {
        {"no digest", "DELETE FROM history_meta WHERE name = 'blocks_sha256/1'"},
        {"another snapshot's digest",
         "UPDATE history_meta SET value = (SELECT value FROM history_meta WHERE name = "
         "'blocks_sha256/2') WHERE name = 'blocks_sha256/1'"},
        {"a digest of garbage", "UPDATE history_meta SET value = 'x' WHERE name = "
                                "'blocks_sha256/1'"},
    };
    for (const auto& digest : digests) {
        // Each digest case runs twice, once with sound blocks and once with snapshot 1's texts
        // block replaced.
        for (const bool alter : {false, true}) {
            SCOPED_TRACE(std::string(digest.name) + (alter ? ", a text altered" : ""));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("history.sqlite"));
            SnapshotInfo first = infoAt(QStringLiteral("2026-10-01T08:00:00Z"));
            SnapshotInfo second = infoAt(QStringLiteral("2026-10-02T08:00:00Z"));
            HistoryStore(path).keep(first, sampleMatrix(100, 3));
            HistoryStore(path).keep(second, sampleMatrix(120, 4));
            // The statements name snapshot 1 and blocks_sha256/1 directly, so the first keep must
            // have been given id 1.
            ASSERT_EQ(first.id, 1);
            alterFile(path, [&](QSqlQuery& q) {
                ASSERT_TRUE(q.exec(QString::fromLatin1(digest.sql)));
                ASSERT_EQ(q.numRowsAffected(), 1);
                if (alter) {
                    ASSERT_TRUE(
                        q.prepare(QStringLiteral("UPDATE snapshot_blocks SET data = ? "
                                                 "WHERE snapshot_id = 1 AND block_no = 0")));
                    q.addBindValue(codec::packValues(altered));
                    ASSERT_TRUE(q.exec());
                }
            });
            HistoryStore store(path);
            // Without the change the rows still match their own SHA-256 and read back. With it the
            // read must fail and call the snapshot altered.
            if (!alter) {
                EXPECT_EQ(texts(store.read(first.id).matrix), texts(sampleMatrix(100, 3)));
            } else {
                try {
                    store.read(first.id);
                    ADD_FAILURE() << "read an altered snapshot";
                } catch (const RunError& error) {
                    EXPECT_TRUE(error.description().contains(QLatin1String("altered")))
                        << error.description().toStdString();
                }
            }
            // Snapshot 2's own digest is never touched, so it reads in every case.
            EXPECT_EQ(texts(store.read(second.id).matrix), texts(sampleMatrix(120, 4)));
            ASSERT_TRUE(
                store.forget(second.id, QStringLiteral("auditor"), QStringLiteral("desk1")));
            QSqlQuery left = store.exec(
                QStringLiteral("SELECT COUNT(*) FROM history_meta WHERE name LIKE 'blocks%'"), {},
                QStringLiteral("counting"));
            ASSERT_TRUE(left.next());
            // Two digests were kept, and forgetting snapshot 2 removes its own. "no digest" had
            // already deleted snapshot 1's, leaving 0. In the other cases snapshot 1's entry
            // remains, leaving 1.
            EXPECT_EQ(left.value(0).toInt(), std::string(digest.name) == "no digest" ? 0 : 1);
        }
    }
}

// A history of the first version is brought up to date when opened: its
// snapshots stay readable without a hash, and forgetting one leaves a record.
// Opened read-only, it is read as it is.
TEST(HistoryStoreUpgrade, FirstVersionHistoryIsUpgradedInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    SnapshotInfo old = infoAt(QStringLiteral("2026-01-05T10:00:00Z"));
    const MatrixRows matrix = sampleMatrix(300, 5);
    HistoryStore(path).keep(old, matrix);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // These statements turn the file back into a first-version history: no rows_sha256 column,
        // no forgotten_snapshots table, and schema_version 1.
        for (const char* sql :
             {"ALTER TABLE snapshots DROP COLUMN rows_sha256", "DROP TABLE forgotten_snapshots",
              "UPDATE history_meta SET value = '1' WHERE name = "
              "'schema_version'"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    // With the file read-only it is read as version 1. The snapshot has no hash and still reads,
    // and there are no forgotten snapshots.
    QFile::setPermissions(path, QFile::ReadOwner);
    {
        HistoryStore readOnly(path);
        ASSERT_EQ(readOnly.list().size(), 1);
        EXPECT_TRUE(readOnly.list()[0].rowsSha256.isEmpty());
        EXPECT_EQ(texts(readOnly.read(old.id).matrix), texts(matrix));
        EXPECT_TRUE(readOnly.forgotten().isEmpty());
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    // Writable again, the file is brought up to date on this open.
    HistoryStore store(path);
    EXPECT_TRUE(store.list()[0].rowsSha256.isEmpty());
    EXPECT_EQ(texts(store.read(old.id).matrix), texts(matrix));
    SnapshotInfo next = infoAt(QStringLiteral("2026-02-05T10:00:00Z"));
    store.keep(next, matrix);
    // A snapshot kept after the upgrade gets the hash of its rows.
    EXPECT_EQ(store.find(next.id)->rowsSha256, rowsSha256(matrix));
    // Forgetting the old snapshot leaves a record whose hash stays empty, as it was kept without
    // one.
    EXPECT_TRUE(store.forget(old.id, QStringLiteral("auditor"), QStringLiteral("desk1")));
    ASSERT_EQ(store.forgotten().size(), 1);
    EXPECT_TRUE(store.forgotten()[0].snapshot.rowsSha256.isEmpty());
    // Opening it again changes nothing more.
    EXPECT_EQ(HistoryStore(path).list().size(), 1);
}

// What a matrix read now can be compared with: the latest snapshot of the
// same company database, users and module, never a newer one of another
// range, module or database that holds the same company ID.
TEST_P(StoreOnBackend, LatestOfTheSameDatabaseAndSelection) {
    HistoryStore store(address);
    const MatrixRows matrix = sampleMatrix(20, 3);
    const QString here = QStringLiteral("/srv/accpac/samltd.sqlite");
    SnapshotInfo same = infoAt(QStringLiteral("2026-01-05T10:00:00Z"));
    same.companyDatabase = here;
    store.keep(same, matrix);
    struct Other {
        const char* name;
        std::function<void(SnapshotInfo&)> change;
    };
    // Each variant is newer (5 February) than same (5 January) and differs from it in one field,
    // so finding any of them would be a wrong match.
    const Other others[] = {
        {"users up to CZ", [](SnapshotInfo& s) { s.toUser = QStringLiteral("CZ"); }},
        {"one module", [](SnapshotInfo& s) { s.module = QStringLiteral("GL"); }},
        {"a copy of the database",
         [](SnapshotInfo& s) { s.companyDatabase = QStringLiteral("/srv/copy/samltd.sqlite"); }},
        {"kept by an earlier version", [](SnapshotInfo& s) { s.companyDatabase.clear(); }},
    };
    for (const Other& o : others) {
        // companyDatabase is set before the change, so the last variant can clear it.
        SnapshotInfo newer = infoAt(QStringLiteral("2026-02-05T10:00:00Z"));
        newer.companyDatabase = here;
        o.change(newer);
        store.keep(newer, matrix);
    }
    // like carries the company, user range, module and database to match. Its time is null, and
    // the date is given separately.
    SnapshotInfo like = infoAt({});
    like.companyDatabase = here;
    // By 1 March, same is the only match even though four snapshots are newer.
    const std::optional<SnapshotInfo> found = store.latestOfSelection(like, QDate(2026, 3, 1));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, same.id);
    EXPECT_EQ(found->companyDatabase, here);
    // 4 January comes before same was taken, so nothing qualifies.
    EXPECT_FALSE(store.latestOfSelection(like, QDate(2026, 1, 4)));
}
