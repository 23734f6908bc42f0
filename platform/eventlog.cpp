/*
 * Writes one event-log entry, either through syslog(3) or, when QUORVANE_SYSLOG_SOCKET is set, as
 * a syslog-style datagram to that unix socket. formatEntry builds the datagram, write chooses the
 * path, and levelOf maps the entry type to a syslog level for both.
 */
#include "eventlog.h"

#include "program_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace platform::eventlog {
namespace {

int levelOf(Type type) {
    switch (type) {
    case Type::Error:
        return LOG_ERR;
    case Type::Warning:
        return LOG_WARNING;
    case Type::Information:
        return LOG_INFO;
    }
    // Reached only for a Type value outside the enumerators, which is then logged as an error.
    return LOG_ERR;
}

bool sendTo(const QByteArray& socketPath, const QByteArray& datagram) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave at least one zeroed byte in sun_path, which the zero-initialised address
    // supplies as the terminator; longer paths are refused rather than truncated.
    if (socketPath.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const ssize_t sent = ::sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    // A partial send counts as a failure, just as a failed socket or sendto does.
    return sent == static_cast<ssize_t>(datagram.size());
}

} // namespace

QByteArray formatEntry(const QString& identity, const QString& text, Type type) {
    // The priority is facility plus level. Warning gives LOG_USER (8) | LOG_WARNING (4) = 12, so
    // the datagram starts "<12>".
    const int priority = LOG_USER | levelOf(type);
    // The traditional BSD timestamp, always in English month names.
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMM dd HH:mm:ss"));
    return QByteArray("<") + QByteArray::number(priority) + QByteArray(">") + stamp.toUtf8() +
           QByteArray(" ") + identity.toUtf8() + QByteArray("[") +
           QByteArray::number(static_cast<qint64>(::getpid())) + QByteArray("]: ") + text.toUtf8();
}

bool write(const QString& text, Type type) {
    const QString identity = program_info::productName();
    const QByteArray socketPath = qgetenv("QUORVANE_SYSLOG_SOCKET");
    // An empty variable counts as unset and falls through to syslog(3).
    if (!socketPath.isEmpty())
        return sendTo(socketPath, formatEntry(identity, text, type));

    // openlog keeps the pointer it is given, so the identity must outlive it.
    static const QByteArray ident = identity.toUtf8();
    ::openlog(ident.constData(), LOG_PID, LOG_USER);
    ::syslog(levelOf(type), "%s", text.toUtf8().constData());
    ::closelog();
    return true;
}

} // namespace platform::eventlog
