// --evidence's changes since the latest snapshot: only a snapshot of the same
// company database, users and module is compared with; a snapshot of a
// narrower range, or of another database holding the same company, is not.

#include "platform/testing/env_guard.h"
#include "report_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace tools_test;

// Gives each test a settings folder of its own, named by QUORVANE_HOME and holding a copy of
// modules.dat, plus one history database path. Every report run in the test shares that history,
// so snapshots taken under one sign-on are visible when evidence is written under another.
class EvidenceChangesTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        ASSERT_TRUE(QFile::copy(bin("modules.dat"), home + QStringLiteral("/modules.dat")));
        homeGuard = std::make_unique<platform::testing::EnvGuard>("QUORVANE_HOME", home);
        history = dir.filePath(QStringLiteral("history.sqlite"));
    }
    void TearDown() override {
        // Restores QUORVANE_HOME before the base fixture's own teardown runs, the reverse of the
        // order SetUp set things up.
        homeGuard.reset();
        ReportTest::TearDown();
    }
    // Appends --history to every command, so snapshots and evidence packs in one test read and
    // write the same audit history.
    Outcome report(QStringList arguments) {
        return run(bin("quorvane-report"), arguments << QStringLiteral("--history") << history);
    }
    // Writes a pack into a folder of that name and returns its parsed manifest, with the run's
    // outcome in written. If the manifest cannot be opened, the expectation fails showing the
    // tool's stderr, and an empty object comes back.
    QJsonObject evidence(const QString& name, Outcome* written) {
        const QString pack = dir.filePath(name);
        *written = report({QStringLiteral("--evidence"), pack});
        QFile manifest(pack + QStringLiteral("/manifest.json"));
        EXPECT_TRUE(manifest.open(QIODevice::ReadOnly)) << written->err.toStdString();
        return QJsonDocument::fromJson(manifest.readAll()).object();
    }

    QString home;
    QString history;
    std::unique_ptr<platform::testing::EnvGuard> homeGuard;
};

} // namespace

// History after the first two runs: snapshot 1 covers the company only up to CZ, and snapshot 2
// covers the other database. Neither matches both the database and the full selection of the first
// pack.
TEST_F(EvidenceChangesTest, ComparesOnlyWithTheSameDatabaseAndSelection) {
    const QString company = makeCompany({});
    const QString other = makeCompany({}); // the same company ID in another database
    signOn(company, QStringLiteral("ADMIN"), "ADMIN");
    ASSERT_EQ(report({QStringLiteral("--snapshot"), QStringLiteral("--to"), QStringLiteral("CZ")})
                  .exitCode,
              0);
    signOn(other, QStringLiteral("ADMIN"), "ADMIN");
    ASSERT_EQ(report({QStringLiteral("--snapshot")}).exitCode, 0);

    signOn(company, QStringLiteral("ADMIN"), "ADMIN");
    Outcome written;
    QJsonObject manifest = evidence(QStringLiteral("first"), &written);
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_TRUE(manifest.value(QStringLiteral("changesSince"))
                    .toString()
                    .contains(QStringLiteral("no snapshot of the same company database")))
        << QJsonDocument(manifest).toJson().toStdString();
    EXPECT_TRUE(written.out.contains(QStringLiteral("lists no changes")))
        << written.out.toStdString();
    // With nothing to compare with, the pack holds no changes file at all, not even an empty one.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("first/changes.csv"))));

    // Snapshot 3, of the same database, users and module, is the one the second pack must pick,
    // and nothing has changed since it was taken.
    ASSERT_EQ(report({QStringLiteral("--snapshot")}).exitCode, 0);
    manifest = evidence(QStringLiteral("second"), &written);
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    const QJsonObject since = manifest.value(QStringLiteral("changesSince")).toObject();
    EXPECT_EQ(since.value(QStringLiteral("snapshot")).toInteger(), 3);
    EXPECT_EQ(since.value(QStringLiteral("database")).toString(), company);
    EXPECT_EQ(since.value(QStringLiteral("module")).toString(), QStringLiteral("All"));
    const QJsonObject rows = manifest.value(QStringLiteral("rows")).toObject();
    EXPECT_EQ(rows.value(QStringLiteral("rowsAdded")).toInteger(), 0);
    EXPECT_EQ(rows.value(QStringLiteral("rowsRemoved")).toInteger(), 0);
}
