#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

// Synchronous HTTP requests for the probes and checks that wait for their
// answer. While waiting, pending events of the program are processed.
namespace platform::http {

struct Response {
    bool transferred = false; // false: no connection, host not found, time-out
    int status = 0;           // HTTP status code, 0 when nothing came back
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString errorText; // why the transfer failed

    QByteArray header(const QByteArray& name) const; // case-insensitive; "" when absent
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The largest body get() takes by default: feeds, change logs and echo pages
// are a few kilobytes.
inline constexpr qint64 DefaultMaxBodyBytes = 1024 * 1024;

// Sends a GET and waits for the whole answer, at most timeoutMs. A body
// larger than maxBodyBytes (announced or as it arrives) ends the transfer:
// not transferred, and errorText says so.
Response get(const QUrl& url, const Headers& headers = {}, int timeoutMs = 30000,
             qint64 maxBodyBytes = DefaultMaxBodyBytes);

} // namespace platform::http
