#pragma once

#include <QString>

namespace accpac {

// The password hashes of AS0003.PASSWORDHASH: libsodium's crypto_pwhash_str
// text (Argon2id, interactive limits). An empty hash means the user has no
// password.
QString hashPassword(const QString& password);
// True when password matches hash; any password matches an empty hash.
bool verifyPassword(const QString& hash, const QString& password);

} // namespace accpac
