#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The Ed25519 key an administrator signs evidence packs with. It is made on
// first use in the user's settings folder: the secret key readable by its
// owner only, the public key beside it, for handing to whoever checks packs.
namespace report {

class SigningKey {
public:
    // The key kept in folder, made there (and the folder too) when missing.
    // It is made in one step under a lock, so that two first runs at once
    // make one key and a run cut short leaves no part of one. A RunError when
    // it cannot be read or made, or when what is there is not a sound key:
    // damaged, not matching its .pub file, or readable by others.
    static SigningKey loadOrCreate(const QString& folder);
    // The key kept in folder, with the same checks; nothing when there is
    // none. Never writes.
    static std::optional<SigningKey> load(const QString& folder);

    const QByteArray& publicKey() const { return public_; }
    // A detached signature of message.
    QByteArray sign(const QByteArray& message) const;

private:
    static std::optional<SigningKey> read(const QString& folder, bool writeMissingPublic);

    QByteArray public_;
    QByteArray secret_;
};

// Whether signature is publicKey's signature of message.
bool signatureHolds(const QByteArray& message, const QByteArray& signature,
                    const QByteArray& publicKey);

// The bytes written in text as exactly 2 * bytes hexadecimal digits (upper or
// lower case), optionally followed by one line feed; nothing for anything
// else.
std::optional<QByteArray> exactHex(const QByteArray& text, qsizetype bytes);

// The size of a public key and of a signature.
qsizetype publicKeyBytes();
qsizetype signatureBytes();

// A short name of a public key for people to compare: the first 16 bytes of
// its SHA-256 in hex, in groups of four.
QString keyFingerprint(const QByteArray& publicKey);

// The file names the key is kept under.
QString secretKeyFileName();
QString publicKeyFileName();

} // namespace report
