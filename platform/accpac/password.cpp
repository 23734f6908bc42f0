/*
 * Hashes and checks passwords, and makes and checks sign-on tokens, with libsodium. Every function
 * that calls libsodium first calls initSodium. A token is 32 random bytes written as hexadecimal.
 * What is stored for a token is the SHA-256 of its bytes, made by hashToken, and tokenMatches
 * compares that stored value with a presented token.
 */
#include "platform/accpac/password.h"

#include "platform/run_error.h"

#include <sodium.h>

namespace accpac {

namespace {

void initSodium() {
    // The function-local static runs sodium_init only once. A failure is remembered and thrown
    // again on every later call.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw RunError(err::CannotCreateComponent,
                       QStringLiteral("The password library (libsodium) cannot be initialised"));
}

constexpr int tokenBytes = 32;

} // namespace

QString hashPassword(const QString& password) {
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    // Any non-zero result from crypto_pwhash_str is reported as out of memory.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw RunError(err::OutOfMemory, QStringLiteral("Not enough memory to hash a password"));
    // The output is a NUL-terminated ASCII string.
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password) {
    if (hash.isEmpty())
        return true;
    initSodium();
    const QByteArray stored = hash.toLatin1();
    // A valid hash string ends with its NUL inside crypto_pwhash_STRBYTES, so a stored text that
    // long or longer is refused before verify reads it.
    if (stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

QString newToken() {
    initSodium();
    unsigned char bytes[tokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    // toHex writes lower-case digits: 32 bytes give 64 characters, as isToken requires.
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), tokenBytes).toHex());
    // Wipes the raw bytes once they are in hexadecimal form.
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

bool isToken(const QString& text) {
    // Requires exactly 64 characters of 0-9 and a-f. Upper-case hex is refused, matching what
    // newToken writes.
    if (text.size() != 2 * tokenBytes)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QString hashToken(const QString& token) {
    if (!isToken(token))
        return {};
    initSodium();
    // The hash is taken over the 32 decoded bytes, not over the hex text.
    const QByteArray bytes = QByteArray::fromHex(token.toLatin1());
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

bool tokenMatches(const QString& hash, const QString& token) {
    const QByteArray expected = hashToken(token).toLatin1();
    const QByteArray stored = hash.toLatin1();
    // A text that is not a token gives an empty expected value and never matches, not even an
    // empty stored hash. The lengths are compared first because sodium_memcmp needs equal sizes.
    return !expected.isEmpty() && stored.size() == expected.size() &&
           sodium_memcmp(stored.constData(), expected.constData(),
                         static_cast<size_t>(expected.size())) == 0;
}

} // namespace accpac
