/*
 * Keeps an Ed25519 signing key as hex text in a folder: a secret key file readable only by its
 * owner, and a .pub file beside it. read is the one path that loads a key. It reads the secret
 * file and checks its type and mode, then reads the .pub file. It rejects an empty secret that has
 * a .pub beside it, a damaged secret, and a .pub that does not match, and can rewrite a missing
 * .pub. loadOrCreate calls read under a lock and makes and stores a fresh pair only when read
 * finds no secret file. Every function that reads a key or checks a signature calls initialise
 * first.
 */
#include "signing_key.h"

#include "file_lock.h"
#include "plain_file.h"
#include "platform/private_file.h"
#include "platform/run_error.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {

// The secret key file holds the 64-byte Ed25519 secret key (seed and public
// key) in hex on one line; the .pub file the 32-byte public key.
constexpr qint64 KeyFileLimit = 4096;

// sodium_init returns 0 on first success, 1 when the library is already started and -1 on failure,
// so calling this before each use is harmless. Only the failure case throws.
void initialise() {
    if (sodium_init() < 0)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("The signing library could not be started"));
}

// Whether the public half of secret is the public key of its seed: a key
// with a digit changed in either half would sign packs that never verify.
bool halvesAgree(const QByteArray& secret) {
    // Precondition: secret holds at least crypto_sign_SECRETKEYBYTES bytes. The caller passes only
    // a result of exactHex of that length. The seed keypair call reads just the first 32 bytes as
    // seed. Its derived secret is that seed followed by the derived public key, so comparing all
    // 64 bytes tests whether the stored second half is the public key of the first.
    unsigned char derivedPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char derivedSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(derivedPublic, derivedSecret,
                             reinterpret_cast<const unsigned char*>(secret.constData()));
    // A constant-time comparison is used, and the derived copy of the secret is wiped before
    // returning.
    const bool same = sodium_memcmp(derivedSecret, secret.constData(), sizeof derivedSecret) == 0;
    sodium_memzero(derivedSecret, sizeof derivedSecret);
    return same;
}

// The secret key file's bytes, or nothing when there is no file. Only a
// plain file of this user's alone is read.
std::optional<QByteArray> readSecretFile(const QString& path) {
    // O_NOFOLLOW makes a link in the last path component fail with ELOOP instead of being
    // followed. O_NONBLOCK keeps a named pipe from blocking the open while no writer exists.
    // ENOENT alone means "no key yet"; every other failure throws.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd < 0 && errno == ELOOP)
        throw RunError(err::PermissionDenied,
                       QStringLiteral("%1 is a link: the secret signing key is read only from "
                                      "a file of its own")
                           .arg(path));
    if (fd < 0)
        raiseFileError(errno, path);
    QFile file;
    // With AutoCloseHandle the QFile owns fd from here on. Only when this open fails is fd still
    // ours, hence the explicit close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        raiseFileError(EIO, path);
    }
    // The type and mode are taken from the open descriptor, so they describe the very file being
    // read, whatever the path is renamed to meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        raiseFileError(errno, path);
    if (!S_ISREG(st.st_mode))
        throw RunError(
            err::PathFileAccessError,
            QStringLiteral("%1 is not a file: it cannot hold the secret signing key").arg(path));
    // At most KeyFileLimit bytes are read. A longer file is cut short here and is then refused by
    // exactHex, because its length cannot be 128 digits plus a line feed.
    const QByteArray text = file.read(KeyFileLimit);
    if (file.error() != QFileDevice::NoError)
        raiseFileError(EIO, path);
    // Anyone who can read the secret key can sign packs as this user.
    if (!text.isEmpty() && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw RunError(err::PermissionDenied,
                       QStringLiteral("%1 can be read or changed by other users (mode %2): the "
                                      "secret signing key must be yours alone. Run chmod 600 %1; "
                                      "if someone else may have read it, have a new key made "
                                      "and tell your auditors")
                           .arg(path)
                           .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return text;
}

// The .pub file's key; nothing when there is no file; a RunError when it is
// there but holds no key.
std::optional<QByteArray> readPublicFile(const QString& path) {
    QString why;
    // Only the reason "is missing" means there is no .pub file. Any other reason from
    // readPlainFile is reported with the path in front of it.
    const std::optional<QByteArray> text = readPlainFile(path, KeyFileLimit, &why);
    if (!text) {
        if (why == QLatin1String("is missing"))
            return std::nullopt;
        throw RunError(err::PathFileAccessError, QStringLiteral("%1 %2").arg(path, why));
    }
    std::optional<QByteArray> key = exactHex(*text, crypto_sign_PUBLICKEYBYTES);
    if (!key)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("%1 does not hold a public key (64 hexadecimal digits). "
                                      "Remove it to have it written again from the secret key")
                           .arg(path));
    return key;
}

// QSaveFile writes to a temporary file and renames it on commit, so the .pub file is never seen
// half written. The content is 64 lowercase hex digits and a line feed. EIO stands in when errno
// is zero.
void writePublicFile(const QString& path, const QByteArray& key) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(key.toHex() + '\n') < 0 || !file.commit())
        raiseFileError(errno != 0 ? errno : EIO, path);
}

} // namespace

QString secretKeyFileName() {
    return QStringLiteral("evidence-signing.key");
}

QString publicKeyFileName() {
    return QStringLiteral("evidence-signing.pub");
}

qsizetype publicKeyBytes() {
    return crypto_sign_PUBLICKEYBYTES;
}

qsizetype signatureBytes() {
    return crypto_sign_BYTES;
}

// Digit characters are checked one by one because QByteArray::fromHex skips invalid characters
// instead of failing. For bytes = 32, "64 digits\n" is accepted: 65 characters, then 64 after the
// chop. With a second line feed, 65 remain after the chop and the text is refused.
std::optional<QByteArray> exactHex(const QByteArray& text, qsizetype bytes) {
    QByteArrayView digits(text);
    if (digits.endsWith('\n'))
        digits.chop(1);
    if (digits.size() != 2 * bytes)
        return std::nullopt;
    for (const char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    return QByteArray::fromHex(digits.toByteArray());
}

std::optional<SigningKey> SigningKey::read(const QString& folder, bool writeMissingPublic) {
    initialise();
    const QString secretPath = folder + QLatin1Char('/') + secretKeyFileName();
    const QString publicPath = folder + QLatin1Char('/') + publicKeyFileName();
    const std::optional<QByteArray> text = readSecretFile(secretPath);
    if (!text)
        return std::nullopt;
    const std::optional<QByteArray> stored = readPublicFile(publicPath);
    if (text->isEmpty()) {
        // An earlier version left the file empty when making it failed half
        // way: without a public key beside it, no key was ever finished.
        if (!stored)
            return std::nullopt;
        throw RunError(
            err::InvalidProcedureCall,
            QStringLiteral("%1 is empty: the secret key of %2 (key %3) is lost. Restore %1 from a "
                           "backup; only if there is none, move both files away to have a new key "
                           "made, and hand the new %2 to your auditors")
                .arg(secretPath, publicPath, keyFingerprint(*stored)));
    }
    SigningKey key;
    // Any length other than 128 digits, any non-hex character, or a second half that is not the
    // seed's public key gives the same "damaged" error. The error names the .pub fingerprint when
    // one exists.
    const std::optional<QByteArray> secret = exactHex(*text, crypto_sign_SECRETKEYBYTES);
    if (!secret || !halvesAgree(*secret))
        throw RunError(
            err::InvalidProcedureCall,
            QStringLiteral("%1 is damaged: it does not hold a whole Ed25519 secret key (128 "
                           "hexadecimal digits, the second half the public key of the first), "
                           "and packs signed with it would never verify. Restore it from a "
                           "backup%2; only if there is none, move both files away to have a new "
                           "key made")
                .arg(secretPath, stored ? QStringLiteral(" (its public key is key %1)")
                                              .arg(keyFingerprint(*stored))
                                        : QString()));
    key.secret_ = *secret;
    // The public key is the last 32 bytes of the secret, which halvesAgree has just confirmed.
    key.public_ = secret->right(crypto_sign_PUBLICKEYBYTES);
    if (stored && *stored != key.public_)
        throw RunError(
            err::InvalidProcedureCall,
            QStringLiteral("%1 holds key %2, but the secret key in %3 is key %4. Check "
                           "which key your auditors were given; remove %1 to have it "
                           "written again from the secret key")
                .arg(publicPath, keyFingerprint(*stored), secretPath, keyFingerprint(key.public_)));
    // A missing .pub is rewritten only when the caller allows writing: loadOrCreate does, load
    // does not.
    if (!stored && writeMissingPublic)
        writePublicFile(publicPath, key.public_);
    return key;
}

std::optional<SigningKey> SigningKey::load(const QString& folder) {
    return read(folder, false);
}

// The folder must exist before the lock file inside it can be made. The lock is taken before read,
// so finding no key and making one happen under it.
SigningKey SigningKey::loadOrCreate(const QString& folder) {
    initialise();
    if (!QDir().mkpath(folder))
        raiseFileError(errno, folder);
    const FileLock lock(folder + QStringLiteral("/evidence-signing.lock"));
    if (std::optional<SigningKey> kept = read(folder, true))
        return *kept;
    SigningKey key;
    key.public_.resize(crypto_sign_PUBLICKEYBYTES);
    key.secret_.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(key.public_.data()),
                        reinterpret_cast<unsigned char*>(key.secret_.data()));
    const QString secretPath = folder + QLatin1Char('/') + secretKeyFileName();
    // The secret is stored first and the .pub second. A run cut off between the two leaves a
    // secret with no .pub, which the next loadOrCreate repairs through read.
    if (const int error =
            platform::writePrivateFileAtomically(secretPath, key.secret_.toHex() + '\n');
        error != 0)
        raiseFileError(error, secretPath);
    writePublicFile(folder + QLatin1Char('/') + publicKeyFileName(), key.public_);
    return key;
}

// A detached signature is always crypto_sign_BYTES (64) bytes. The length output pointer is
// unused, so nullptr is passed.
QByteArray SigningKey::sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secret_.constData()));
    return signature;
}

bool signatureHolds(const QByteArray& message, const QByteArray& signature,
                    const QByteArray& publicKey) {
    initialise();
    // libsodium reads fixed lengths through these pointers, so a wrong-sized signature or key is
    // refused here before any read. It is false, not an error.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

// SHA-256 gives 32 bytes; the first 16 become 32 hex digits, joined as 8 groups of 4 separated by
// spaces.
QString keyFingerprint(const QByteArray& publicKey) {
    const QByteArray hex = platform::Sha256::hash(publicKey).left(16).toHex();
    QStringList groups;
    for (qsizetype i = 0; i < hex.size(); i += 4)
        groups << QString::fromLatin1(hex.mid(i, 4));
    return groups.join(QLatin1Char(' '));
}

} // namespace report
