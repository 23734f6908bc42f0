#pragma once

#include <QByteArray>
#include <QString>

// The Ed25519 key an administrator signs evidence packs with. It is made on
// first use in the user's settings folder: the secret key readable by its
// owner only, the public key beside it, for handing to whoever checks packs.
namespace report {

class SigningKey {
public:
    // The key kept in folder, made there (and the folder too) when missing.
    // A RunError when it cannot be read or made, or when the file there is
    // not a key.
    static SigningKey loadOrCreate(const QString& folder);

    const QByteArray& publicKey() const { return public_; }
    // A detached signature of message.
    QByteArray sign(const QByteArray& message) const;

private:
    QByteArray public_;
    QByteArray secret_;
};

// Whether signature is publicKey's signature of message.
bool signatureHolds(const QByteArray& message, const QByteArray& signature,
                    const QByteArray& publicKey);

// A short name of a public key for people to compare: the first 16 bytes of
// its SHA-256 in hex, in groups of four.
QString keyFingerprint(const QByteArray& publicKey);

// The file names the key is kept under.
QString secretKeyFileName();
QString publicKeyFileName();

} // namespace report
