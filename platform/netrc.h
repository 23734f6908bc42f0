#pragma once

#include <QByteArray>
#include <QString>

// The user's ~/.netrc, where the mail transport's user names and passwords
// live. Only whether it holds a login for a host is read here; the transport
// reads the login itself.
namespace platform::netrc {

// $HOME/.netrc (the home folder of the user when HOME is not set).
QString path();

// Whether the netrc text gives a login or password for host: a "machine"
// entry of that name (any case) or a "default" entry holding "login" or
// "password". Quoted words count as one word.
bool hasLogin(const QByteArray& text, const QString& host);

// hasLogin over the user's file; false when there is none. A file that is
// no small regular file is a RunError naming it (a named pipe would make the
// transport wait for ever).
bool userHasLogin(const QString& host);

} // namespace platform::netrc
