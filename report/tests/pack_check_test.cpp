// Checking evidence packs made here by hand (no company needed): every byte
// of every file counts, the pack's own files must be plain and exact, and
// --verify accepts a pack only when its signer's key is the user's own, a
// trusted one or the one given.

#include "platform/sha256.h"
#include "platform/testing/env_guard.h"
#include "report/pack_check.h"
#include "report/signing_key.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using report::SigningKey;

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// callers.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper; the calling test keeps running with the file
// unwritten.
void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// exitCode stays -1 when the process crashed or was killed.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program from QUORVANE_BIN_DIR. Standard input is closed so any read of it sees
// end of file rather than waiting. A run longer than 60 seconds is killed, and a process that did
// not exit normally reports -1.
Outcome report(const QStringList& arguments) {
    QProcess process;
    process.start(qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/quorvane-report"),
                  arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A pack of two files as --evidence writes one, signed with key.
void makePack(const QString& folder, const SigningKey& key, const QString& company) {
    // Each listed file's name, size and SHA-256 go into the manifest. The signature covers the
    // manifest bytes exactly as written to manifest.json, so the file and the signed bytes must be
    // the same array.
    QDir().mkpath(folder);
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("matrix.csv"), "UserID,Resource\r\nAMY,Post batches\r\n"},
        {QStringLiteral("changes.csv"), "UserID,Change\r\nBEN,Added\r\n"},
    };
    QJsonArray listed;
    for (const auto& [name, content] : files) {
        writeAll(folder + QLatin1Char('/') + name, content);
        listed.append(QJsonObject{{QStringLiteral("name"), name},
                                  {QStringLiteral("size"), content.size()},
                                  {QStringLiteral("sha256"), platform::Sha256::hexHash(content)}});
    }
    const QByteArray manifest =
        QJsonDocument(
            QJsonObject{{QStringLiteral("format"), report::packFormat()},
                        {QStringLiteral("company"), QJsonObject{{QStringLiteral("id"), company}}},
                        {QStringLiteral("signedOnUser"), QStringLiteral("ADMIN")},
                        {QStringLiteral("machine"), QStringLiteral("ledger-01")},
                        {QStringLiteral("finished"), QStringLiteral("2026-03-02T10:00:00+01:00")},
                        {QStringLiteral("files"), listed}})
            .toJson();
    writeAll(folder + QStringLiteral("/manifest.json"), manifest);
    writeAll(folder + QStringLiteral("/manifest.sig"), key.sign(manifest).toHex() + '\n');
    writeAll(folder + QStringLiteral("/public-key.txt"), key.publicKey().toHex() + '\n');
}

// Only files, hidden ones included, are copied; the pack is flat, so no subfolders are needed.
void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
}

class PackCheckTest : public ::testing::Test {
protected:
    // Both keys are made in their own folders before QUORVANE_HOME is set. The program run later
    // therefore treats only the first key as the user's own, and the colleague's key starts out
    // untrusted.
    void SetUp() override {
        home = dir.filePath(QStringLiteral("home"));
        colleagueHome = dir.filePath(QStringLiteral("colleague"));
        own.emplace(SigningKey::loadOrCreate(home));
        colleague.emplace(SigningKey::loadOrCreate(colleagueHome));
        homeGuard.emplace("QUORVANE_HOME", home);
        pack = dir.filePath(QStringLiteral("pack"));
        makePack(pack, *own, QStringLiteral("SAMLTD"));
    }

    QTemporaryDir dir;
    QString home;
    QString colleagueHome;
    QString pack;
    std::optional<SigningKey> own;
    std::optional<SigningKey> colleague;
    std::optional<platform::testing::EnvGuard> homeGuard;
};

// A pack holds when no problems are reported; the signer is the key in the pack, and files counts
// the listed files.
TEST_F(PackCheckTest, AnUntouchedPackHoldsAndNamesItsSigner) {
    const report::PackCheck check = report::checkPack(pack);
    EXPECT_EQ(check.problems, QStringList());
    EXPECT_EQ(check.signer, own->publicKey());
    EXPECT_EQ(check.files, 2);
}

// Every byte of a file is checked, not just its size.
TEST_F(PackCheckTest, AChangeThatKeepsTheSizeIsFound) {
    const QString path = pack + QStringLiteral("/matrix.csv");
    // "AMY" to "AMX" keeps the length, so only the SHA-256 can reveal the change.
    writeAll(path, readAll(path).replace("AMY", "AMX"));
    EXPECT_EQ(report::checkPack(pack).problems,
              QStringList{QStringLiteral("matrix.csv was changed: its size or SHA-256 is not the "
                                         "one the manifest holds")});
}

// The pack's own files are read only as plain files holding exact hex; a
// named pipe is refused at once instead of being waited on.
TEST_F(PackCheckTest, HostilePackFilesAreRefused) {
    const QByteArray signature = readAll(pack + QStringLiteral("/manifest.sig"));
    const QByteArray key = readAll(pack + QStringLiteral("/public-key.txt"));
    // Each helper returns an action that damages one file inside a given copy of the pack.
    const auto replaceWith = [](const QString& name, const QByteArray& content) {
        return [=](const QString& copy) { writeAll(copy + QLatin1Char('/') + name, content); };
    };
    const auto fifo = [](const QString& name) {
        return [=](const QString& copy) {
            const QString path = copy + QLatin1Char('/') + name;
            QFile::remove(path);
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        };
    };
    // A link to a file outside the pack that holds what the pack's own did.
    const auto link = [this](const QString& name) {
        return [this, name](const QString& copy) {
            const QString path = copy + QLatin1Char('/') + name;
            const QString outside = dir.filePath(QStringLiteral("outside-") + name);
            QFile::remove(outside);
            ASSERT_TRUE(QFile::rename(path, outside));
            ASSERT_TRUE(QFile::link(outside, path));
        };
    };
    // One copy has a space inserted after the tenth character; the other has the character at
    // offset 20 replaced by 'g', which is not a hex digit.
    QByteArray spaced = signature;
    spaced.insert(10, ' ');
    QByteArray notHex = signature;
    notHex[20] = 'g';
    struct Case {
        const char* name;
        std::function<void(const QString& copy)> make;
        const char* says; // empty: the pack still holds
    };
    // Upper-case hex and a missing line feed are accepted, as exactHex allows. A second line feed,
    // extra bytes, a short key, links and named pipes are each refused, with the expected wording.
    const Case cases[] = {
        {"upper-case hex", replaceWith(QStringLiteral("manifest.sig"), signature.toUpper()), ""},
        {"no line feed", replaceWith(QStringLiteral("public-key.txt"), key.trimmed()), ""},
        {"a space between digits", replaceWith(QStringLiteral("manifest.sig"), spaced),
         "manifest.sig does not hold a signature"},
        {"a digit that is not hex", replaceWith(QStringLiteral("manifest.sig"), notHex),
         "manifest.sig does not hold a signature"},
        {"2 KB appended",
         replaceWith(QStringLiteral("manifest.sig"), signature + QByteArray(2048, 'x')),
         "manifest.sig does not hold a signature"},
        {"a second line feed", replaceWith(QStringLiteral("public-key.txt"), key + '\n'),
         "public-key.txt does not hold a public key"},
        {"the key cut short", replaceWith(QStringLiteral("public-key.txt"), key.left(40)),
         "public-key.txt does not hold a public key"},
        {"the key a link outside the pack", link(QStringLiteral("public-key.txt")),
         "public-key.txt is a link, not a plain file"},
        {"the manifest a link", link(QStringLiteral("manifest.json")),
         "manifest.json is a link, not a plain file"},
        {"a listed file a link", link(QStringLiteral("matrix.csv")),
         "matrix.csv is a link, not a plain file"},
        {"the manifest a named pipe", fifo(QStringLiteral("manifest.json")),
         "manifest.json is not a plain file"},
        {"the signature a named pipe", fifo(QStringLiteral("manifest.sig")),
         "manifest.sig is not a plain file"},
        {"a listed file a named pipe", fifo(QStringLiteral("changes.csv")),
         "changes.csv is not a plain file"},
    };
    // Every case works on a fresh copy, so damage from one case cannot cause or hide a problem in
    // another.
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.filePath(QStringLiteral("copy%1").arg(++copies));
        copyFolder(pack, copy);
        c.make(copy);
        const QStringList problems = report::checkPack(copy).problems;
        // An empty expected text means the copy must hold. Otherwise the problems only need to
        // contain the text, so other problems may be listed with it.
        if (*c.says == 0)
            EXPECT_EQ(problems, QStringList());
        else
            EXPECT_TRUE(problems.join(QLatin1Char('\n')).contains(QLatin1String(c.says)))
                << problems.join(QLatin1Char('\n')).toStdString();
    }
}

// A pack whose signature holds proves only that whoever had the key in it
// signed it. --verify accepts the user's own key and keys trusted by name,
// and says who signed; any other key ends with status 6 and how to trust it.
TEST_F(PackCheckTest, VerifyAcceptsOnlyKnownSigners) {
    const Outcome mine = report({QStringLiteral("--verify"), pack});
    EXPECT_EQ(mine.exitCode, 0) << mine.err.toStdString();
    EXPECT_TRUE(mine.out.contains(QLatin1String("as signed with your own key")))
        << mine.out.toStdString();
    EXPECT_TRUE(mine.out.contains(QLatin1String("As stated by the signer: company SAMLTD, written "
                                                "2026-03-02T10:00:00+01:00 by ADMIN on ledger-01")))
        << mine.out.toStdString();

    // A forged pack: another company, re-signed with a new key it carries.
    const QString forged = dir.filePath(QStringLiteral("forged"));
    // The forged pack's signature holds for the key it carries, so only the signer's identity can
    // reject it. The run must end with status 6 and print nothing on standard output.
    makePack(forged, *colleague, QStringLiteral("FORGED"));
    const QString fingerprint = report::keyFingerprint(colleague->publicKey());
    const Outcome unknown = report({QStringLiteral("--verify"), forged});
    EXPECT_EQ(unknown.exitCode, 6);
    EXPECT_EQ(unknown.out, QString());
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("with key %1, which is neither your own key "
                                                    "nor one you trust")
                                         .arg(fingerprint)))
        << unknown.err.toStdString();
    // The advice must name this pack's own public-key.txt in a ready command.
    const QString command = QStringLiteral("quorvane-report --trust-key %1/public-key.txt "
                                           "--key-name NAME")
                                .arg(forged);
    EXPECT_TRUE(unknown.err.contains(command)) << unknown.err.toStdString();

    // Trusted by name, the colleague's packs verify and are shown as theirs.
    const Outcome trusted = report({QStringLiteral("--trust-key"),
                                    colleagueHome + QLatin1Char('/') + report::publicKeyFileName(),
                                    QStringLiteral("--key-name"), QStringLiteral("Dana Reyes")});
    // Trusting a key creates the trust file in the home folder with owner read and write only.
    // ReadUser and WriteUser are the same bits for the owner running the test.
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err.toStdString();
    const QString trustFile = home + QStringLiteral("/evidence-trusted-keys.txt");
    EXPECT_EQ(QFile::permissions(trustFile),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // Once trusted, the same forged pack verifies and is credited to the given name with its
    // fingerprint.
    const Outcome known = report({QStringLiteral("--verify"), forged});
    EXPECT_EQ(known.exitCode, 0) << known.err.toStdString();
    EXPECT_TRUE(known.out.contains(
        QStringLiteral("as signed with Dana Reyes's key (key %1)").arg(fingerprint)))
        << known.out.toStdString();

    // A changed pack still fails, whoever signed it.
    writeAll(forged + QStringLiteral("/changes.csv"), "UserID,Change\r\nBEN,Added\r\nX\r\n");
    // A listed file changed after signing gives status 1 even though the signer is now trusted.
    EXPECT_EQ(report({QStringLiteral("--verify"), forged}).exitCode, 1);

    // The key given is the only one accepted for that check.
    const Outcome againstGiven =
        report({QStringLiteral("--verify"), pack, QStringLiteral("--public-key"),
                QString::fromLatin1(colleague->publicKey().toHex())});
    // With --public-key, only that key counts. The pack signed with the user's own key fails with
    // status 1 against the colleague's key.
    EXPECT_EQ(againstGiven.exitCode, 1);
    EXPECT_TRUE(againstGiven.err.contains(QLatin1String("not with the key given")));
}

// Each argument list is refused with status 2: an empty key path, a .pub with extra text, a named
// pipe, an empty file, a short hex string, an empty trust path, a key with no name, and a name
// holding a terminal escape sequence.
TEST_F(PackCheckTest, KeyArgumentsMustBeKeys) {
    const QString junk = dir.filePath(QStringLiteral("junk.pub"));
    writeAll(junk, readAll(home + QStringLiteral("/evidence-signing.pub")) + "and more\n");
    const QString pipe = dir.filePath(QStringLiteral("pipe.pub"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString empty = dir.filePath(QStringLiteral("empty.pub"));
    writeAll(empty, QByteArray());
    const QStringList refused[] = {
        {QStringLiteral("--verify"), pack, QStringLiteral("--public-key"), QString()},
        {QStringLiteral("--verify"), pack, QStringLiteral("--public-key"), junk},
        {QStringLiteral("--verify"), pack, QStringLiteral("--public-key"), pipe},
        {QStringLiteral("--verify"), pack, QStringLiteral("--public-key"), empty},
        {QStringLiteral("--verify"), pack, QStringLiteral("--public-key"), QStringLiteral("abcd")},
        {QStringLiteral("--trust-key"), QString(), QStringLiteral("--key-name"),
         QStringLiteral("X")},
        {QStringLiteral("--trust-key"), home + QStringLiteral("/evidence-signing.pub")},
        {QStringLiteral("--trust-key"), colleagueHome + QStringLiteral("/evidence-signing.pub"),
         QStringLiteral("--key-name"), QStringLiteral("A\x1b[2Jname")},
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(report(arguments).exitCode, 2);
    }
    // None of the refused runs may have created the trust file.
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/evidence-trusted-keys.txt")));

    // The pack's folder itself must not be a link.
    const QString linked = dir.filePath(QStringLiteral("linked"));
    // A link to a good pack folder is still refused, with status 2 and a message saying it is a
    // link.
    ASSERT_TRUE(QFile::link(pack, linked));
    const Outcome throughLink = report({QStringLiteral("--verify"), linked});
    EXPECT_EQ(throughLink.exitCode, 2);
    EXPECT_TRUE(throughLink.err.contains(QLatin1String("is a link")))
        << throughLink.err.toStdString();
}

} // namespace
