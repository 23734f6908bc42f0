// The evidence-signing key in the settings folder: made once, whole, under a
// lock, and refused with advice that keeps a good key when what is there is
// damaged, mismatched or readable by others.

#include "platform/run_error.h"
#include "report/file_lock.h"
#include "report/signing_key.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using report::SigningKey;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

class SigningKeyTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString secret() const { return path(report::secretKeyFileName()); }
    QString pub() const { return path(report::publicKeyFileName()); }

    QTemporaryDir dir;
};

TEST_F(SigningKeyTest, MadeOnceAndReadBackTheSame) {
    const SigningKey made = SigningKey::loadOrCreate(dir.path());
    EXPECT_EQ(QFile::permissions(secret()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(readAll(pub()), made.publicKey().toHex() + '\n');
    EXPECT_EQ(readAll(secret()).size(), 129);
    // Nothing but the key, its public half and the lock stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("evidence-signing.key"),
                           QStringLiteral("evidence-signing.lock"),
                           QStringLiteral("evidence-signing.pub")}));

    const SigningKey again = SigningKey::loadOrCreate(dir.path());
    EXPECT_EQ(again.publicKey(), made.publicKey());
    const std::optional<SigningKey> loaded = SigningKey::load(dir.path());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(report::signatureHolds("text", loaded->sign("text"), made.publicKey()));

    // A missing .pub is written again from the secret key.
    ASSERT_TRUE(QFile::remove(pub()));
    EXPECT_EQ(SigningKey::loadOrCreate(dir.path()).publicKey(), made.publicKey());
    EXPECT_EQ(readAll(pub()), made.publicKey().toHex() + '\n');
}

TEST_F(SigningKeyTest, LoadingMakesNothing) {
    EXPECT_FALSE(SigningKey::load(dir.path()));
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Each of these is refused, says what is wrong and how to mend it, and
// leaves both files as they were: nothing that may be a good key is lost.
TEST_F(SigningKeyTest, UnsoundKeysAreRefusedAndKept) {
    SigningKey::loadOrCreate(dir.path());
    const QByteArray secretText = readAll(secret());
    const QByteArray publicText = readAll(pub());
    const SigningKey other = [] {
        QTemporaryDir elsewhere;
        return SigningKey::loadOrCreate(elsewhere.path());
    }();
    const auto changeDigit = [](QByteArray text, qsizetype at) {
        text[at] = text.at(at) == '0' ? '1' : '0';
        return text;
    };
    struct Case {
        const char* name;
        QByteArray secretKey;
        QByteArray publicKey;
        QFile::Permissions mode;
        const char* says;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {"a digit of the seed changed", changeDigit(secretText, 5), publicText, owner,
         "is damaged"},
        {"a digit of the public half changed", changeDigit(secretText, 100), publicText, owner,
         "is damaged"},
        {"a z", QByteArray(secretText).replace(7, 1, "z"), publicText, owner, "is damaged"},
        {"cut short", secretText.left(100), publicText, owner, "is damaged"},
        {"junk after the key", secretText + "extra\n", publicText, owner, "is damaged"},
        {"readable by the group and others", secretText, publicText,
         owner | QFile::ReadGroup | QFile::ReadOther, "chmod 600"},
        {"another key's .pub", secretText, other.publicKey().toHex() + '\n', owner, "holds key"},
        {"a .pub that is no key", secretText, "hello\n", owner, "does not hold a public key"},
        {"an empty key beside its .pub", QByteArray(), publicText, owner, "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(secret(), c.secretKey);
        ASSERT_TRUE(QFile::setPermissions(secret(), c.mode));
        writeAll(pub(), c.publicKey);
        for (const bool create : {true, false}) {
            try {
                if (create)
                    SigningKey::loadOrCreate(dir.path());
                else
                    SigningKey::load(dir.path());
                ADD_FAILURE() << "accepted";
            } catch (const RunError& error) {
                EXPECT_TRUE(error.description().contains(QLatin1String(c.says)))
                    << error.description().toStdString();
                // Discarding the key is never the first advice.
                EXPECT_FALSE(error.description().contains(QLatin1String("move it away")))
                    << error.description().toStdString();
                if (c.secretKey != secretText) {
                    EXPECT_TRUE(error.description().contains(QLatin1String("Restore")))
                        << error.description().toStdString();
                }
            }
        }
        EXPECT_EQ(readAll(secret()), c.secretKey);
        EXPECT_EQ(readAll(pub()), c.publicKey);
    }
}

// What an earlier version left when making the key failed on a full disk:
// an empty key and no .pub. No key was ever finished, so one is made.
TEST_F(SigningKeyTest, AnEmptyKeyWithoutItsPublicHalfIsMadeAgain) {
    writeAll(secret(), QByteArray());
    const SigningKey made = SigningKey::loadOrCreate(dir.path());
    EXPECT_EQ(readAll(secret()).size(), 129);
    EXPECT_EQ(readAll(pub()), made.publicKey().toHex() + '\n');
    EXPECT_EQ(SigningKey::loadOrCreate(dir.path()).publicKey(), made.publicKey());
}

// A second first run waits for the one making the key, then uses that key
// instead of making one of its own.
TEST_F(SigningKeyTest, TwoFirstRunsMakeOneKey) {
    int result[2];
    int go[2];
    ASSERT_EQ(::pipe(result), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second run starts once the first holds the lock.
        char start = 0;
        if (::read(go[0], &start, 1) != 1)
            ::_exit(1);
        QByteArray hex;
        try {
            hex = SigningKey::loadOrCreate(dir.path()).publicKey().toHex();
        } catch (const RunError&) {
            hex = "failed";
        }
        const ssize_t written = ::write(result[1], hex.constData(), size_t(hex.size()));
        ::_exit(written == hex.size() ? 0 : 1);
    }
    ::close(result[1]);
    ::close(go[0]);
    std::optional<report::FileLock> lock;
    lock.emplace(path(QStringLiteral("evidence-signing.lock")));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    // The first run, holding the lock, makes its key (here: a key made
    // elsewhere, copied in) while the second waits.
    int status = 0;
    for (int i = 0; i < 20 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        ::usleep(50'000);
    QTemporaryDir elsewhere;
    const SigningKey first = SigningKey::loadOrCreate(elsewhere.path());
    QFile::copy(elsewhere.filePath(report::publicKeyFileName()), pub());
    QFile::copy(elsewhere.filePath(report::secretKeyFileName()), secret());
    lock.reset();
    ::waitpid(child, &status, 0);
    char buffer[200] = {};
    const ssize_t got = ::read(result[0], buffer, sizeof buffer - 1);
    ::close(result[0]);
    EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(got, 0))), first.publicKey().toHex());
    EXPECT_EQ(readAll(pub()), first.publicKey().toHex() + '\n');
}

} // namespace
