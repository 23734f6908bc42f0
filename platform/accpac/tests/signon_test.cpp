/*
 * Tests the sign-on record helpers in the signon namespace. writeRecord and readRecord round-trip
 * every field of a SignonRecord. readRecord reports Missing, Found or Rejected, and a rejection
 * carries a reason naming the failed check. removeRecord reports whether a file was there,
 * recordPath picks its folder from XDG_RUNTIME_DIR, and newSignonId gives positive IDs. The
 * rejection cases write their files by hand with exact modes, so each permission or content check
 * is reached on its own.
 */
#include "platform/accpac/signon_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace accpac;

namespace {

using Status = signon::ReadResult::Status;

// A fixed record with every field set. Its token is 64 lower-case hexadecimal characters, the only
// token form the rejection cases below accept. Each call builds the same values, so the test
// compares against fresh calls.
SignonRecord sample() {
    SignonRecord r;
    r.database = QStringLiteral("/srv/demco.sqlite");
    r.userId = QStringLiteral("ADMIN");
    r.sessionDate = QDate(2026, 3, 14);
    r.signonId = 123456789;
    r.signedOnAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    r.token = QString(64, QLatin1Char('c'));
    return r;
}

// The file's permission bits alone: the mask drops the file-type bits that st_mode also carries,
// so 0600 compares directly.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

TEST(SignonRecord, WritesOwnerOnlyAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accpac/signon.json"));
    // Neither the file nor its accpac folder exists yet, and that reads as Missing, not Rejected.
    EXPECT_EQ(signon::readRecord(path).status, Status::Missing);

    // writeRecord makes the missing accpac folder itself, owner-only, as the next two checks
    // require.
    signon::writeRecord(sample(), path);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("accpac"))), 0700u);
    const auto read = signon::readRecord(path);
    ASSERT_EQ(read.status, Status::Found) << read.reason.toStdString();
    EXPECT_EQ(read.record.database, sample().database);
    EXPECT_EQ(read.record.userId, sample().userId);
    EXPECT_EQ(read.record.sessionDate, sample().sessionDate);
    EXPECT_EQ(read.record.signonId, sample().signonId);
    EXPECT_EQ(read.record.signedOnAt, sample().signedOnAt);
    EXPECT_EQ(read.record.token, sample().token);

    // True only while a file was there to delete, so the second call returns false.
    EXPECT_TRUE(signon::removeRecord(path));
    EXPECT_FALSE(signon::removeRecord(path));
    EXPECT_EQ(signon::readRecord(path).status, Status::Missing);
}

TEST(SignonRecord, PathFollowsTheRuntimeFolder) {
    // The variable is process-wide, so its value is saved here and put back at the end for the
    // tests that follow.
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(signon::recordPath(), QStringLiteral("/run/user/4242/accpac/signon.json"));
    // An empty value counts as unset, and a relative one is not used either: both fall back to the
    // home folder.
    for (const char* unusable : {"", "run/user/4242"}) { // unset, or relative
        qputenv("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(signon::recordPath(),
                  QDir::homePath() + QStringLiteral("/.cache/accpac/signon.json"))
            << unusable;
    }
    qunsetenv("XDG_RUNTIME_DIR");
    if (!old.isEmpty())
        qputenv("XDG_RUNTIME_DIR", old);
}

TEST(SignonRecord, UntrustedOrDamagedRecordsAreRejectedWithAReason) {
    struct Case {
        const char* name;
        QByteArray content;
        mode_t fileMode;
        mode_t folderMode;
        const char* reason;
    };
    // Every required field but the token, so each case can add the token it needs or leave it out.
    const QByteArray fields = R"("database":"/x.sqlite","user":"ADMIN","sessionDate":"2026-03-14",
                                "signonId":42,"signedOnAt":"2026-03-14T09:30:00Z")";
    const auto withToken = [&](const QByteArray& token) {
        return "{" + fields + R"(,"token":")" + token + "\"}";
    };
    const QByteArray good = withToken(QByteArray(64, 'a'));
    const Case cases[] = {
        {"group-writable file", good, 0620, 0700, "changed by other users"},
        {"world-writable file", good, 0602, 0700, "changed by other users"},
        {"group-writable folder", good, 0600, 0770, "changed by other users"},
        // Its token works as a password.
        {"readable by all", good, 0644, 0700, "read by other users"},
        {"readable by the group", good, 0640, 0700, "read by other users"},
        {"not JSON", "{database", 0600, 0700, "damaged"},
        {"JSON array", "[]", 0600, 0700, "damaged"},
        {"no user", R"({"database":"/x","sessionDate":"2026-03-14","signonId":42})", 0600, 0700,
         "user"},
        {"negative id", R"({"database":"/x","user":"A","sessionDate":"2026-03-14","signonId":-5})",
         0600, 0700, "signonId"},
        // A record of an earlier version, or a token that is not 256 bits in hexadecimal.
        {"no token", "{" + fields + "}", 0600, 0700, "earlier version"},
        {"short token", withToken(QByteArray(63, 'a')), 0600, 0700, "token"},
        {"upper-case token", withToken(QByteArray(64, 'A')), 0600, 0700, "token"},
        {"not hexadecimal", withToken(QByteArray(64, 'g')), 0600, 0700, "token"},
    };
    // Each case gets a fresh folder, so no file or mode from an earlier case is left to be read.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("accpac"));
        const QString path = folder + QStringLiteral("/signon.json");
        // chmod below sets the final modes exactly, whatever the process umask took from mkdir and
        // open.
        ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const auto read = signon::readRecord(path);
        EXPECT_EQ(read.status, Status::Rejected) << c.name;
        // Only a phrase is matched, so the rest of each reason is free to change.
        EXPECT_TRUE(read.reason.contains(QString::fromLatin1(c.reason)))
            << c.name << ": " << read.reason.toStdString();
    }
}

// Fifty draws make a non-positive ID from a random source unlikely to slip through.
TEST(SignonRecord, IdsArePositive) {
    for (int i = 0; i < 50; ++i)
        EXPECT_GT(signon::newSignonId(), 0);
}

} // namespace
