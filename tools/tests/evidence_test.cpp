// quorvane-report --evidence and --verify on the demo company: the pack holds
// what its manifest says, and every change made to it afterwards is named.

#include "platform/testing/env_guard.h"
#include "report_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace tools_test;

// Yields an empty array when the file cannot be opened, so a missing file compares as empty
// content rather than ending the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate replaces any earlier content; the fatal assertion ends only this helper.
void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Copies the files of one folder flat, hidden ones included. Subfolders are not copied.
void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
}

// Points QUORVANE_HOME at a folder of the test's own, so the signing key the evidence run keeps
// there is created fresh and inspected afterwards.
class EvidenceTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // The signing key goes to the settings folder: the test's own.
        home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        ASSERT_TRUE(QFile::copy(bin("modules.dat"), home + QStringLiteral("/modules.dat")));
        homeGuard = std::make_unique<platform::testing::EnvGuard>("QUORVANE_HOME", home);
    }
    void TearDown() override {
        homeGuard.reset();
        ReportTest::TearDown();
    }

    QString home;
    std::unique_ptr<platform::testing::EnvGuard> homeGuard;
};

TEST_F(EvidenceTest, PackHoldsWhatItsSignedManifestSays) {
    signOn(makeCompany({}), QStringLiteral("ADMIN"), "ADMIN");
    const QString history = dir.filePath(QStringLiteral("history.sqlite"));
    // Snapshot 1 is taken first so the pack has a snapshot to report changes since.
    ASSERT_EQ(run(bin("quorvane-report"),
                  {QStringLiteral("--snapshot"), QStringLiteral("--history"), history})
                  .exitCode,
              0);
    const QString pack = dir.filePath(QStringLiteral("pack"));
    // --sod adds the duty rules and the conflicts found by them to the pack.
    const Outcome written =
        run(bin("quorvane-report"),
            {QStringLiteral("--evidence"), pack, QStringLiteral("--sod"),
             bin("sod-rules-example.csv"), QStringLiteral("--history"), history});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();

    const QJsonObject manifest =
        QJsonDocument::fromJson(readAll(pack + QStringLiteral("/manifest.json"))).object();
    QStringList names;
    // Each file the manifest lists must match the bytes on disk in both size and lowercase hex
    // SHA-256.
    for (const QJsonValue& entry : manifest.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = entry.toObject();
        const QString name = file.value(QStringLiteral("name")).toString();
        names << name;
        const QByteArray content = readAll(pack + QLatin1Char('/') + name);
        EXPECT_EQ(file.value(QStringLiteral("size")).toInteger(), content.size())
            << name.toStdString();
        EXPECT_EQ(file.value(QStringLiteral("sha256")).toString(),
                  QString::fromLatin1(
                      QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()))
            << name.toStdString();
    }
    // Sorting makes the check independent of the order the manifest lists files in. The expected
    // list holds neither manifest.json nor manifest.sig, so the manifest does not list itself or
    // its signature.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("changes.csv"), QStringLiteral("changes.xlsx"),
                           QStringLiteral("duty-conflicts.csv"),
                           QStringLiteral("duty-conflicts.xlsx"), QStringLiteral("duty-rules.csv"),
                           QStringLiteral("matrix.csv"), QStringLiteral("matrix.xlsx")}));
    // Row count of the matrix for the demo company built by makeCompany with no options.
    EXPECT_EQ(manifest.value(QStringLiteral("rows")).toObject().value(QStringLiteral("matrixRows")),
              3735);
    EXPECT_EQ(manifest.value(QStringLiteral("signedOnUser")).toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(manifest.value(QStringLiteral("changesSince"))
                  .toObject()
                  .value(QStringLiteral("snapshot"))
                  .toInteger(),
              1);
    // The start time must end in an explicit offset such as +02:00 or -05:00.
    EXPECT_TRUE(manifest.value(QStringLiteral("started"))
                    .toString()
                    .contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$"))));
    // The private key must be readable and writable by its owner only. Qt reports the current
    // user's bits alongside the owner's, so both are listed.
    EXPECT_EQ(QFile::permissions(home + QStringLiteral("/evidence-signing.key")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const Outcome verified = run(bin("quorvane-report"),
                                 {QStringLiteral("--verify"), pack, QStringLiteral("--public-key"),
                                  home + QStringLiteral("/evidence-signing.pub")});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();

    // Each change to a copy of the pack is named, and fails the check.
    struct Change {
        // Label shown by SCOPED_TRACE; make alters a fresh copy of the pack; says is text that
        // --verify must print on stderr.
        const char* name;
        std::function<void(const QString& copy)> make;
        const char* says;
    };
    const Change changes[] = {
        {"a file changed",
         [](const QString& copy) {
             QFile file(copy + QStringLiteral("/matrix.csv"));
             ASSERT_TRUE(file.open(QIODevice::Append));
             // Appending a row changes both the size and the hash of matrix.csv.
             file.write("\"X\"\r\n");
         },
         "matrix.csv was changed"},
        {"a file removed",
         [](const QString& copy) { QFile::remove(copy + QStringLiteral("/changes.csv")); },
         "changes.csv is missing"},
        {"a file added",
         [](const QString& copy) { writeAll(copy + QStringLiteral("/note.txt"), "x"); },
         "note.txt was added"},
        {"the manifest changed",
         [](const QString& copy) {
             const QString path = copy + QStringLiteral("/manifest.json");
             // Changing the signed-on user alters the manifest's bytes, so its signature no longer
             // matches.
             writeAll(path, readAll(path).replace("\"ADMIN\"", "\"AUDIT\""));
         },
         "the manifest was changed"},
        {"a manifest naming a file outside the pack",
         [](const QString& copy) {
             const QString path = copy + QStringLiteral("/manifest.json");
             // The entry with ../ leads back to the same file in the original pack. It must be
             // refused by its name, not followed.
             writeAll(path, readAll(path).replace("\"changes.csv\"", "\"../pack/changes.csv\""));
         },
         "lists a file named ../pack/changes.csv"},
        {"the signature removed",
         [](const QString& copy) { QFile::remove(copy + QStringLiteral("/manifest.sig")); },
         "manifest.sig is missing"},
    };
    // Each change gets its own numbered copy, so no two changes combine in one check.
    int copies = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QString copy = dir.filePath(QStringLiteral("copy%1").arg(++copies));
        copyFolder(pack, copy);
        change.make(copy);
        // Without --public-key, and the expected result is exit status 1 with the change named.
        const Outcome checked = run(bin("quorvane-report"), {QStringLiteral("--verify"), copy});
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_TRUE(checked.err.contains(QString::fromLatin1(change.says)))
            << checked.err.toStdString();
    }

    // A pack signed with another key passes on its own, but not against the
    // key the auditor was given.
    {
        // The evidence run here signs with the key kept in this other settings folder, not the
        // test's home.
        const QString otherHome = dir.filePath(QStringLiteral("other-home"));
        QDir().mkpath(otherHome);
        QFile::copy(bin("modules.dat"), otherHome + QStringLiteral("/modules.dat"));
        const platform::testing::EnvGuard other("QUORVANE_HOME", otherHome);
        const QString forged = dir.filePath(QStringLiteral("forged"));
        ASSERT_EQ(run(bin("quorvane-report"), {QStringLiteral("--evidence"), forged}).exitCode, 0);
        // Checked without a given key, the pack passes.
        EXPECT_EQ(run(bin("quorvane-report"), {QStringLiteral("--verify"), forged}).exitCode, 0);
        const Outcome against =
            run(bin("quorvane-report"),
                {QStringLiteral("--verify"), forged, QStringLiteral("--public-key"),
                 home + QStringLiteral("/evidence-signing.pub")});
        EXPECT_EQ(against.exitCode, 1);
        EXPECT_TRUE(against.err.contains(QLatin1String("not with the key given")))
            << against.err.toStdString();
    }

    // Nothing is written into a folder that holds something.
    const QString full = dir.filePath(QStringLiteral("full"));
    QDir().mkpath(full);
    writeAll(full + QStringLiteral("/mine.txt"), "keep me");
    const Outcome refused = run(bin("quorvane-report"), {QStringLiteral("--evidence"), full});
    // Exit status 2 marks the refusal.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("mine.txt")});
    // No hidden entry starting with .full is left beside the folder, so nothing was staged next to
    // it either.
    EXPECT_EQ(
        QDir(dir.path()).entryList({QStringLiteral(".full*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
}

} // namespace
