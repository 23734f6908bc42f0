/*
 * Resolves each Server to a URL. It takes the value under the server's key in section Servers when
 * that value is set, and the built-in default otherwise. Nothing is written, and both a missing
 * settings file and a blank value end at the default.
 */
#include "server_addresses.h"

#include "ini_store.h"
#include "settings_keys.h"

namespace settings {
namespace {

struct Entry {
    const char* key;
    const char* defaultAddress;
};

Entry entryOf(Server server) {
    switch (server) {
    case Server::Website:
        return {"Website", "https://www.velmorasoftware.com/"};
    case Server::Support:
        return {"Support", "https://www.velmorasoftware.com/support/"};
    case Server::UpdateFeed:
        return {"UpdateFeed", "https://www.velmorasoftware.com/"};
    case Server::Downloads:
        return {"Downloads", "https://www.velmorasoftware.com/"};
    case Server::IpEcho:
        return {"IPEcho", "http://checkip.dyndns.org/"};
    }
    // This is reached only for a value outside the enumerators, such as one cast from an integer,
    // which gets the Website entry.
    return {"Website", "https://www.velmorasoftware.com/"};
}

} // namespace

QUrl serverAddress(Server server) {
    const Entry entry = entryOf(server);
    QString address;
    // With no settings file the read is skipped, so the default is used.
    if (!settingsFile().isEmpty())
        address = modINI::INIRead(QStringLiteral("Servers"), QString::fromLatin1(entry.key),
                                  settingsFile());
    // Blank-only text counts as unset, so "   " under Website gives the Website default. The trim
    // at return also drops spaces around a set address.
    if (address.trimmed().isEmpty())
        address = QString::fromLatin1(entry.defaultAddress);
    return QUrl(address.trimmed());
}

} // namespace settings
