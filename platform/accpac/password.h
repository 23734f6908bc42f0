#pragma once

#include <QString>

namespace accpac {

// The password hashes of AS0003.PASSWORDHASH: libsodium's crypto_pwhash_str
// text (Argon2id, interactive limits). An empty hash means the user has no
// password.
QString hashPassword(const QString& password);
// True when password matches hash; any password matches an empty hash.
bool verifyPassword(const QString& hash, const QString& password);

// Sign-on tokens (signon_table.h): 256 random bits written as 64 lower-case
// hexadecimal digits, of which the company database keeps only the SHA-256
// hash. A fast hash is enough for a secret that cannot be guessed.
QString newToken();
bool isToken(const QString& text);
// The hash as hexadecimal digits; empty when token is not a token.
QString hashToken(const QString& token);
// Whether token is the one hash was made from, in time that does not depend
// on where they differ.
bool tokenMatches(const QString& hash, const QString& token);

} // namespace accpac
