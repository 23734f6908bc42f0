#pragma once

#include <QString>

// The system's event log, where the error handler leaves one entry per handled
// error. Entries go to syslog(3) under the product name, facility "user".
//
// When the environment variable QUORVANE_SYSLOG_SOCKET names a unix datagram
// socket, the entry is sent there instead, formatted as a syslog daemon would
// receive it ("<priority>timestamp identity[pid]: text"); tests bind such a
// socket to read the entries back.
namespace platform::eventlog {

enum class Type { Error, Warning, Information };

// Writes one entry. Returns false only when the entry could not be handed over
// (syslog(3) itself reports nothing, so that path always answers true).
bool write(const QString& text, Type type = Type::Error);

// The datagram sent for an entry: "<priority>Mmm dd hh:mm:ss identity[pid]: text".
QByteArray formatEntry(const QString& identity, const QString& text, Type type);

} // namespace platform::eventlog
