#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class QIODevice;

// SHA-256 through libcrypto, which uses the processor's SHA instructions:
// snapshots, reviews and evidence packs hash tens of megabytes at a time,
// several times faster than QCryptographicHash's portable code.
namespace platform {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // Reads the device to its end; false when a read fails.
    bool addData(QIODevice& device);
    // The 32-byte digest; the hash takes no more data after it.
    QByteArray result();
    // The digest in lower-case hexadecimal.
    QString hexResult() { return QString::fromLatin1(result().toHex()); }

    static QByteArray hash(QByteArrayView bytes);
    static QString hexHash(QByteArrayView bytes) {
        return QString::fromLatin1(hash(bytes).toHex());
    }

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace platform
