// Access reviews in the history database: a review's life (offered, imported
// twice, applied once) on each backend, and a version 2 history upgraded in
// place with its snapshots kept.

#include "history/review_store.h"
#include "platform/run_error.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace history;

namespace {

// The second row has empty names and no resources; the third has quotes, a comma and a non-ASCII
// letter, so the round trip through each backend is tested on awkward text.
QList<ReviewRow> sampleRows() {
    return {
        {QStringLiteral("JSMITH"), QStringLiteral("Jane Smith"), QStringLiteral("AP"),
         QStringLiteral("Accounts Payable"), QStringLiteral("CLERK"), QStringLiteral("AP clerk"),
         12},
        {QStringLiteral("JSMITH"), QStringLiteral("Jane Smith"), QStringLiteral("ZZ"), QString(),
         QStringLiteral("EMPTY"), QString(), 0},
        {QStringLiteral("TCLARK"), QStringLiteral("Tom \"T\" Clark, é"), QStringLiteral("GL"),
         QStringLiteral("General Ledger"), QStringLiteral("POST"), QStringLiteral("Posting"), 3},
    };
}

// Only the fields a caller sets; start fills in the ID, the row count, the digest and the start
// time.
ReviewInfo sampleInfo() {
    ReviewInfo info;
    info.companyId = QStringLiteral("SAMLTD");
    info.companyName = QStringLiteral("Sample Ltd");
    info.toUser = QStringLiteral("ZZZZZZZZ");
    info.module = QStringLiteral("All");
    info.startedBy = QStringLiteral("ADMIN");
    info.reviewer = QStringLiteral("Head of Finance");
    return info;
}

// SQLite always runs; PostgreSQL runs only when the test's PostgreSQL URL is set in the
// environment.
std::vector<std::string> backends() {
    std::vector<std::string> all{"sqlite"};
    if (!qEnvironmentVariableIsEmpty("QUORVANE_TEST_PG_URL"))
        all.push_back("postgresql");
    return all;
}

class ReviewsOnBackend : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            // Each PostgreSQL run gets a schema named from a random 64-bit number in hex, passed
            // as the schema query parameter, so runs cannot see one another's tables.
            schema = QStringLiteral("r_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
            address =
                qEnvironmentVariable("QUORVANE_TEST_PG_URL") + QStringLiteral("?schema=") + schema;
        } else {
            address = dir.filePath(QStringLiteral("history.sqlite"));
        }
    }
    void TearDown() override {
        // SQLite runs leave the schema empty and their file goes with the temporary folder.
        if (schema.isEmpty())
            return;
        const QUrl url(qEnvironmentVariable("QUORVANE_TEST_PG_URL"));
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("drop"));
            db.setHostName(url.host());
            // The URL's port is used when given, otherwise PostgreSQL's usual 5432; the path
            // without its leading slash is the database name.
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setDatabaseName(url.path().mid(1));
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
        }
        // Qt requires every handle of a connection to be gone before removeDatabase, which is why
        // the handle lives in the inner block.
        QSqlDatabase::removeDatabase(QStringLiteral("drop"));
    }

    QTemporaryDir dir;
    QString address;
    QString schema;
};

} // namespace

TEST(ReviewRows, DecisionsAndDigest) {
    // Decisions are trimmed and matched in any case; an empty text is a valid None, while an
    // unknown word, "Revoked" included, gives a result that tests false.
    EXPECT_EQ(parseDecision(QStringLiteral(" revoke ")), Decision::Revoke);
    EXPECT_EQ(parseDecision(QStringLiteral("KEEP")), Decision::Keep);
    EXPECT_EQ(parseDecision(QString()), Decision::None);
    EXPECT_FALSE(parseDecision(QStringLiteral("Maybe")));
    EXPECT_FALSE(parseDecision(QStringLiteral("Revoked")));

    const QList<ReviewRow> rows = sampleRows();
    EXPECT_EQ(reviewRowsSha256(rows).size(), 64);
    // Moving text from one column to the next changes the digest.
    QList<ReviewRow> shifted = rows;
    // The concatenation of the two fields is unchanged here, so the digest differs only if it
    // keeps the fields apart.
    shifted[0].userId = QStringLiteral("JSMITHJ");
    shifted[0].userName = QStringLiteral("ane Smith");
    EXPECT_NE(reviewRowsSha256(shifted), reviewRowsSha256(rows));
    QList<ReviewRow> count = rows;
    // The resource count is also part of the digest.
    count[2].resources = 4;
    EXPECT_NE(reviewRowsSha256(count), reviewRowsSha256(rows));
}

TEST_P(ReviewsOnBackend, StartImportTwiceApplyOnce) {
    HistoryStore history(address);
    ReviewStore reviews(history);
    EXPECT_TRUE(reviews.list().isEmpty());
    EXPECT_FALSE(reviews.latestImported());

    ReviewInfo info = sampleInfo();
    // start fills in the info passed to it: three rows, their digest and the start time read back
    // later.
    const qint64 id = reviews.start(info, sampleRows());
    ReviewInfo other = sampleInfo();
    // A review may start with no rows; a later start gets a larger ID.
    const qint64 second = reviews.start(other, {});
    EXPECT_LT(id, second);
    EXPECT_EQ(info.rowCount, 3);
    EXPECT_EQ(info.rowsSha256, reviewRowsSha256(sampleRows()));
    EXPECT_EQ(reviews.rows(id), sampleRows());
    EXPECT_TRUE(reviews.rows(second).isEmpty());

    ReviewImport first{0,
                       {},
                       QStringLiteral("Head of Finance"),
                       QStringLiteral("auditor"),
                       QStringLiteral("review-1.xlsx"),
                       QString(64, QLatin1Char('a'))};
    // Decisions are keyed by the 1-based position of the offered row.
    reviews.recordImport(
        id, first,
        {{1, Decision::Revoke, QStringLiteral("left the team")}, {3, Decision::Keep, {}}});
    // A corrected file replaces the decisions; the first import stays on record.
    ReviewImport corrected = first;
    corrected.fileSha256 = QString(64, QLatin1Char('b'));
    // The corrected import sets rows 1 and 2 to Revoke and row 3 to None, so the review counts 2
    // revoked and 0 kept; the first import's Keep on row 3 no longer counts.
    reviews.recordImport(id, corrected,
                         {{1, Decision::Revoke, QStringLiteral("left")},
                          {2, Decision::Revoke, {}},
                          {3, Decision::None, QStringLiteral("ask Tom")}});
    // recordImport writes the new import's ID into the object passed, and later imports get larger
    // IDs.
    EXPECT_GT(corrected.id, first.id);
    EXPECT_EQ(reviews.latestImported(), id);

    std::optional<ReviewInfo> found = reviews.find(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->reviewer, QStringLiteral("Head of Finance"));
    EXPECT_EQ(found->startedAt, info.startedAt);
    EXPECT_EQ(found->revoked, 2);
    EXPECT_EQ(found->kept, 0);
    ASSERT_TRUE(found->lastImport);
    EXPECT_EQ(found->lastImport->fileSha256, corrected.fileSha256);
    EXPECT_FALSE(found->applied);

    const QList<DecidedRow> decided = reviews.decidedRows(id);
    ASSERT_EQ(decided.size(), 3);
    EXPECT_EQ(decided[0].decision, Decision::Revoke);
    EXPECT_EQ(decided[0].comment, QStringLiteral("left"));
    EXPECT_EQ(decided[2].decision, Decision::None);
    EXPECT_EQ(decided[2].comment, QStringLiteral("ask Tom"));
    // The undecided-then-revoked second row still carries the offered row unchanged.
    EXPECT_EQ(decided[1].row, sampleRows()[1]);

    // Fields: the import applied, an unset value, who applied it, and the snapshots taken before
    // (4) and after (5).
    const ReviewApplication applied{corrected.id, {}, QStringLiteral("ADMIN"), 4, 5};
    EXPECT_TRUE(
        reviews.recordApplication(id, applied, {{1, Outcome::Removed}, {2, Outcome::AlreadyGone}}));
    // A review is applied once: the second record is refused and returns false.
    EXPECT_FALSE(reviews.recordApplication(id, applied, {{1, Outcome::Removed}}));
    found = reviews.find(id);
    ASSERT_TRUE(found->applied);
    EXPECT_EQ(found->applied->beforeSnapshot, 4);
    EXPECT_EQ(found->applied->afterSnapshot, 5);
    EXPECT_EQ(found->applied->appliedBy, QStringLiteral("ADMIN"));
    EXPECT_EQ(reviews.decidedRows(id)[0].outcome, QStringLiteral("Removed"));
    // Outcomes are stored and read back as text; row 3 has none.
    EXPECT_EQ(reviews.decidedRows(id)[1].outcome, QStringLiteral("Already gone"));

    // An applied review takes no more decisions, and nothing of the refused
    // import is kept.
    ReviewImport late = first;
    // The refused import leaves the last import as it was and adds no review.
    EXPECT_THROW(reviews.recordImport(id, late, {{3, Decision::Revoke, {}}}), RunError);
    EXPECT_EQ(reviews.find(id)->lastImport->id, corrected.id);
    EXPECT_EQ(reviews.list().size(), 2);
}

// A start whose file was written but whose record failed (a kill at the
// commit, a full disk) leaves its ID used: the file never names a later
// review.
TEST_P(ReviewsOnBackend, AnIdIsNeverHandedOutTwice) {
    HistoryStore history(address);
    ReviewStore reviews(history);
    ReviewInfo first = sampleInfo();
    qint64 named = 0;
    // The callback receives the started review with its ID before the record is kept; throwing
    // from it leaves no review listed.
    EXPECT_THROW(reviews.start(first, sampleRows(),
                               [&](const ReviewInfo& started) {
                                   named = started.id;
                                   throw RunError(err::DiskFull, QStringLiteral("disk full"));
                               }),
                 RunError);
    EXPECT_TRUE(reviews.list().isEmpty());
    ReviewInfo next = sampleInfo();
    // The ID handed to the failed start stays used, so the next start gets a larger one.
    EXPECT_GT(reviews.start(next, sampleRows()), named);
    HistoryStore reopened(address);
    ReviewInfo third = sampleInfo();
    // Reopening the history does not reuse IDs either.
    EXPECT_GT(ReviewStore(reopened).start(third, {}), next.id);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReviewsOnBackend, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return info.param; });

// A version 2 history gains the review tables when opened for writing, its
// snapshots untouched; read-only, it is read as it is and lists no reviews.
TEST(ReviewStoreUpgrade, SecondVersionHistoryGainsReviews) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    SnapshotInfo kept;
    kept.companyId = QStringLiteral("SAMLTD");
    kept.module = QStringLiteral("All");
    MatrixRows matrix;
    matrix.append({QStringLiteral("U1"), QStringLiteral("User"), QStringLiteral("G"),
                   QStringLiteral("Group"), QStringLiteral("AP"), QStringLiteral("Payables"),
                   QStringLiteral("65A"), QStringLiteral("R1"), QStringLiteral("Resource")});
    // Keeping a snapshot with one matrix row sets kept.id, which is read back after the upgrade.
    HistoryStore(path).keep(kept, matrix);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v2"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Dropping the six review tables and setting schema_version to 2 turns the new history
        // into a version 2 one.
        for (const char* table : {"reviews", "review_rows", "review_imports", "review_decisions",
                                  "review_applications", "review_revocations"})
            ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
        ASSERT_TRUE(q.exec(
            QStringLiteral("UPDATE history_meta SET value = '2' WHERE name = 'schema_version'")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v2"));

    // With the file read-only, opening it must not upgrade: it stays version 2, lists no reviews
    // and still lists its one snapshot.
    QFile::setPermissions(path, QFile::ReadOwner);
    {
        HistoryStore readOnly(path);
        EXPECT_EQ(readOnly.version(), 2);
        EXPECT_TRUE(ReviewStore(readOnly).list().isEmpty());
        EXPECT_EQ(readOnly.list().size(), 1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    // Writable again, opening upgrades it to SchemaVersion with the snapshot's one row intact.
    HistoryStore history(path);
    EXPECT_EQ(history.version(), HistoryStore::SchemaVersion);
    EXPECT_EQ(history.read(kept.id).matrix.rowCount(), 1);
    ReviewStore reviews(history);
    ReviewInfo info = sampleInfo();
    reviews.start(info, sampleRows());
    // A fresh open shows that the upgrade and the new review were kept in the file.
    EXPECT_EQ(HistoryStore(path).version(), HistoryStore::SchemaVersion);
    HistoryStore again(path);
    EXPECT_EQ(ReviewStore(again).rows(info.id), sampleRows());
}
