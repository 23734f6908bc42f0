/*
 * Computes SHA-256 through libcrypto's EVP digest calls. The constructor starts a digest in a
 * Context that owns the EVP_MD_CTX, each addData feeds more bytes, and result finishes the digest.
 * Any failing libcrypto call surfaces as std::bad_alloc.
 */
#include "platform/sha256.h"

#include <QIODevice>
#include <new>
#include <openssl/evp.h>

namespace platform {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

namespace {
// libcrypto fails only when it cannot allocate.
void check(int ok) {
    if (ok != 1)
        throw std::bad_alloc();
}
} // namespace

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (!context_->md)
        throw std::bad_alloc();
    check(EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr));
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes) {
    check(EVP_DigestUpdate(context_->md, bytes.data(), size_t(bytes.size())));
}

bool Sha256::addData(QIODevice& device) {
    // Reads in 64 KiB blocks, so a device of any size is hashed without being held whole.
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(block.data(), block.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        addData(QByteArrayView(block.constData(), got));
    }
}

QByteArray Sha256::result() {
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    // EVP_DigestFinal_ex reports how many bytes it wrote, and the buffer is cut to that; for
    // SHA-256 that is 32 of the EVP_MAX_MD_SIZE bytes.
    check(EVP_DigestFinal_ex(context_->md, reinterpret_cast<unsigned char*>(digest.data()), &size));
    digest.resize(size);
    return digest;
}

QByteArray Sha256::hash(QByteArrayView bytes) {
    Sha256 sha;
    sha.addData(bytes);
    return sha.result();
}

} // namespace platform
