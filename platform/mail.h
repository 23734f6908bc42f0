#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Mail sent at once over SMTP (libcurl): one HTML message with files attached.
// The server is a URL, "smtp://host:port" or "smtps://host:port" (a bare host
// means smtp://host); plain smtp:// upgrades to TLS when the server offers it.
// A user name and password, when the server wants them, come from ~/.netrc,
// never from the program's settings, and travel only over TLS: with a login
// for the host, a server that offers no STARTTLS is refused.
namespace platform::mail {

struct Attachment {
    QString path;     // the file sent; its name (without the folder, control
                      // characters, quotes and backslashes made '_') is shown
    QString mimeType; // "text/plain", "image/bmp", ...
};

struct Message {
    QString from;
    QString to;
    QString subject;
    QString htmlBody;
    QList<Attachment> attachments;
    QDateTime date;    // the Date header; the current time when invalid
    QString messageId; // the Message-ID header with its angle brackets; made up when empty
};

// The time a send may take at most, connection included.
inline constexpr int DefaultTimeoutMs = 30000;

// Sends the message and returns once the server has accepted it. Any failure
// (bad server URL or address, missing attachment, refused or unreachable
// server, time-out, rejection, no TLS for a login) is a RunError: 53 for a
// missing attachment, 75 for one that is no regular file of at most 64 MB,
// 5 for bad input, err::NetworkFailure for the transfer, with a description
// that names the server and what went wrong. While it waits, pending events
// other than user input are processed, so windows keep painting.
void send(const QString& serverUrl, const Message& message, int timeoutMs = DefaultTimeoutMs);

// The server URL of a setting's text: trimmed, "smtp://" put in front of a
// bare host. Anything but smtp:// or smtps:// is a RunError 5.
QString serverUrl(const QString& setting);

// "<unique@host>" for the Message-ID header.
QString newMessageId(const QString& host);

// The Date header's text (RFC 5322), in English whatever the locale.
QString dateHeader(const QDateTime& time);

} // namespace platform::mail
