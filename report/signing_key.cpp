#include "signing_key.h"

#include "platform/private_file.h"
#include "platform/run_error.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <sodium.h>

namespace report {

namespace {

// The secret key file holds the 64-byte Ed25519 secret key (seed and public
// key) in hex on one line.
QByteArray readKeyFile(const QString& path, qsizetype bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseFileError(errno, path);
    const QByteArray hex = file.read(4 * bytes).trimmed();
    const QByteArray key = QByteArray::fromHex(hex);
    if (key.size() != bytes || hex.size() != 2 * bytes)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("%1 does not hold a signing key; move it away to have a new "
                                      "one made")
                           .arg(path));
    return key;
}

void writeKeyFile(const QString& path, const QByteArray& key, bool secret) {
    if (secret) {
        if (const int error = platform::createPrivateFile(path); error != 0)
            raiseFileError(error, path);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(key.toHex() + '\n') < 0 || !file.flush())
        raiseFileError(errno, path);
}

void initialise() {
    if (sodium_init() < 0)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("The signing library could not be started"));
}

} // namespace

QString secretKeyFileName() {
    return QStringLiteral("evidence-signing.key");
}

QString publicKeyFileName() {
    return QStringLiteral("evidence-signing.pub");
}

SigningKey SigningKey::loadOrCreate(const QString& folder) {
    initialise();
    const QString secretPath = folder + QLatin1Char('/') + secretKeyFileName();
    const QString publicPath = folder + QLatin1Char('/') + publicKeyFileName();
    SigningKey key;
    if (QFile::exists(secretPath)) {
        key.secret_ = readKeyFile(secretPath, crypto_sign_SECRETKEYBYTES);
        key.public_ = key.secret_.right(crypto_sign_PUBLICKEYBYTES);
        if (!QFile::exists(publicPath))
            writeKeyFile(publicPath, key.public_, false);
        return key;
    }
    if (!QDir().mkpath(folder))
        raiseFileError(errno, folder);
    key.public_.resize(crypto_sign_PUBLICKEYBYTES);
    key.secret_.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(key.public_.data()),
                        reinterpret_cast<unsigned char*>(key.secret_.data()));
    writeKeyFile(secretPath, key.secret_, true);
    writeKeyFile(publicPath, key.public_, false);
    return key;
}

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
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

QString keyFingerprint(const QByteArray& publicKey) {
    const QByteArray hex = platform::Sha256::hash(publicKey).left(16).toHex();
    QStringList groups;
    for (qsizetype i = 0; i < hex.size(); i += 4)
        groups << QString::fromLatin1(hex.mid(i, 4));
    return groups.join(QLatin1Char(' '));
}

} // namespace report
