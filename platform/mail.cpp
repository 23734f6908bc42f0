/*
 * Checks a message, then hands it to libcurl as one SMTP transfer with a MIME body. send validates
 * the server URL, the addresses and the header texts, opens each attachment first, decides whether
 * TLS is required and fills a Transfer with headers and parts. perform runs Transfer::run, on a
 * worker thread when called from the application's thread, and raiseTransferError turns a curl
 * failure into an error. Attachments are streamed through AttachedFile callbacks during the
 * transfer, so the Transfer and its files must outlive run.
 */
#include "mail.h"

#include "netrc.h"
#include "regular_file.h"
#include "run_error.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <vector>

namespace platform::mail {
namespace {

void initialiseCurlOnce() {
    // The static runs curl_global_init once per process; its result is kept, so a failed start is
    // raised on this send and on every later one.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        raiseError(err::CannotCreateComponent,
                   QStringLiteral("The mail transport could not be started: %1")
                       .arg(QString::fromUtf8(curl_easy_strerror(initialised))));
}

// A header value must stay on its own line: no line breaks or other control
// characters may smuggle in further headers or recipients.
void requireSingleLine(const QString& what, const QString& value) {
    for (const QChar c : value) {
        // Tab, CR and LF all lie below 0x20 and are refused, as is DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            raiseError(err::InvalidProcedureCall,
                       QStringLiteral("The mail's %1 holds a line break or a control character.")
                           .arg(what));
    }
}

void requireAddress(const QString& what, const QString& address) {
    requireSingleLine(what, address);
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // There must be text on both sides of an '@', and no space or angle bracket, since the address
    // is later wrapped in <> for the envelope and the headers. For example, "a@b" passes, while
    // "@b" and "a@" fail.
    if (address.trimmed().isEmpty() || at <= 0 || at == address.size() - 1 ||
        address.contains(QLatin1Char(' ')) || address.contains(QLatin1Char('<')) ||
        address.contains(QLatin1Char('>')))
        raiseError(
            err::InvalidProcedureCall,
            QStringLiteral("The mail's %1 \"%2\" is not an e-mail address.").arg(what, address));
}

// A header text: as it is when plain ASCII, else an RFC 2047 encoded word.
QByteArray headerText(const QString& text) {
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QString withoutPassword(const QString& url) {
    // Every message that names the server passes through here, so a password in the URL never
    // appears in an error text.
    return QUrl(url).toDisplayString(QUrl::RemovePassword);
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// The most a file attached may hold: more than any mail server takes.
constexpr qint64 MaxAttachmentBytes = 64 * files::MiB;

// The name an attachment is shown under: the file's name, with whatever could
// end the header it stands in (line breaks and other control characters,
// quotes, backslashes) made '_'.
QByteArray attachmentName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    for (QChar& c : name) {
        // For example, 'a"b.txt' in any folder is sent as 'a_b.txt', so the name can stand between
        // quotes in the part's header.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('"') ||
            c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    return name.toUtf8();
}

// A file attached, opened (and so checked) before the transfer starts and
// read by the transfer as it goes.
struct AttachedFile {
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    qint64 sent = 0;
    QByteArray name;
    QByteArray type;

    static size_t read(char* buffer, size_t size, size_t count, void* self) {
        auto* part = static_cast<AttachedFile*>(self);
        // A read never goes past the size announced to curl at opening, so a file that has grown
        // since is cut at that size; returning 0 ends the part.
        const qint64 want = std::min<qint64>(qint64(size * count), part->size - part->sent);
        if (want <= 0)
            return 0;
        const qint64 got = part->file->read(buffer, want);
        if (got <= 0) // unreadable, or shorter than when it was opened
            return CURL_READFUNC_ABORT;
        part->sent += got;
        return size_t(got);
    }
    static int seek(void* self, curl_off_t offset, int origin) {
        auto* part = static_cast<AttachedFile*>(self);
        // curl may rewind a part to send it again; only absolute positions are supported, and sent
        // follows the new position so that later reads stop at the right place.
        if (origin != SEEK_SET)
            return CURL_SEEKFUNC_CANTSEEK;
        if (!part->file->seek(offset))
            return CURL_SEEKFUNC_FAIL;
        part->sent = offset;
        return CURL_SEEKFUNC_OK;
    }
};

// Everything one transfer needs, kept alive until it has ended.
struct Transfer {
    QByteArray url;
    QByteArray from;
    QByteArray to;
    QByteArray body;
    std::vector<std::unique_ptr<AttachedFile>> files;
    QList<QByteArray> headers;
    QByteArray netrcFile;
    long timeoutMs = DefaultTimeoutMs;
    // TLS from the start (smtps://), or a login to protect: the transfer
    // fails rather than go on in clear.
    bool requireTls = false;

    CURLcode result = CURLE_OK;
    // curl writes its detailed message here; the member stays alive for as long as the handle,
    // because run returns before the Transfer ends.
    char errorText[CURL_ERROR_SIZE] = {};

    void run() {
        const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) {
            result = CURLE_FAILED_INIT;
            return;
        }
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // The same limit caps both the connection and the whole transfer, and signals are not used
        // for time-outs, because run may execute on a worker thread.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        // Credentials in the URL take precedence; the netrc file supplies them when it has an
        // entry for the host.
        curl_easy_setopt(c, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
        if (!netrcFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_NETRC_FILE, netrcFile.constData());
        // With requireTls the transfer fails unless TLS is in place; otherwise STARTTLS is used
        // when the server offers it, and the mail goes on in clear when it does not.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());

        std::unique_ptr<curl_slist, ListDeleter> recipients(
            curl_slist_append(nullptr, to.constData()));
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

        std::unique_ptr<curl_slist, ListDeleter> headerList;
        for (const QByteArray& header : headers) {
            // curl_slist_append returns the same head once the list exists, and reset alone would
            // free that list before storing it, so ownership is released and then taken back. On
            // failure the old list stays owned and is freed on return.
            curl_slist* longer = curl_slist_append(headerList.get(), header.constData());
            if (longer == nullptr) {
                result = CURLE_OUT_OF_MEMORY;
                return;
            }
            (void)headerList.release();
            headerList.reset(longer);
        }
        // For SMTP with a MIME body, curl sends this list as the mail's headers.
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

        const std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
        curl_mimepart* text = curl_mime_addpart(mime.get());
        curl_mime_data(text, body.constData(), std::size_t(body.size()));
        curl_mime_type(text, "text/html; charset=utf-8");
        curl_mime_encoder(text, "quoted-printable");
        for (const std::unique_ptr<AttachedFile>& file : files) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            // Each file is streamed through the callbacks with the size fixed at opening; the data
            // pointer is the AttachedFile owned by files, so no free callback is given.
            curl_mime_data_cb(part, curl_off_t(file->size), &AttachedFile::read,
                              &AttachedFile::seek, nullptr, file.get());
            curl_mime_filename(part, file->name.constData());
            curl_mime_type(part, file->type.constData());
            curl_mime_encoder(part, "base64");
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

        // Every list and the MIME tree are alive here; they are freed in reverse order of
        // declaration after perform, with the handle last.
        result = curl_easy_perform(c);
    }
};

// Runs the transfer on a worker thread while this thread goes on painting
// (but takes no user input), or directly where there is no event loop.
void perform(Transfer& transfer) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application, or when called off its thread, the transfer blocks the caller
    // directly; only the application's thread needs to keep painting.
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        transfer.run();
        return;
    }
    std::unique_ptr<QThread> worker(QThread::create([&transfer] { transfer.run(); }));
    QEventLoop loop;
    // Connecting before start means finished cannot be missed, even by a transfer that ends at
    // once.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Joining makes sure the thread has ended before the QThread is destroyed and before transfer,
    // which is captured by reference, goes out of scope.
    worker->wait();
}

[[noreturn]] void raiseTransferError(const Transfer& transfer, const QString& server,
                                     int timeoutMs) {
    QString why;
    switch (transfer.result) {
    case CURLE_OPERATION_TIMEDOUT:
        // With 'g' and three significant digits, 30000 ms shows as "30" and 2500 ms as "2.5"; the
        // C locale keeps '.' as the separator.
        why = QStringLiteral("the mail server did not answer within %1 seconds")
                  .arg(QLocale::c().toString(timeoutMs / 1000.0, 'g', 3));
        break;
    case CURLE_COULDNT_CONNECT:
        why = QStringLiteral("the mail server refused the connection or cannot be reached");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        why = QStringLiteral("the mail server's name is not known");
        break;
    case CURLE_LOGIN_DENIED:
        why = QStringLiteral("the mail server refused the user name and password of ~/.netrc");
        break;
    case CURLE_USE_SSL_FAILED:
        why = QStringLiteral("the mail server offers no encrypted connection (STARTTLS), and a "
                             "user name and password are never sent without one; use "
                             "smtps:// or a server that offers STARTTLS");
        break;
    default:
        why = QString::fromUtf8(curl_easy_strerror(transfer.result));
        break;
    }
    const QString detail = QString::fromUtf8(transfer.errorText).trimmed();
    if (!detail.isEmpty())
        why += QStringLiteral(" (") + detail + QLatin1Char(')');
    raiseError(err::NetworkFailure,
               QStringLiteral("The mail could not be sent through %1: %2.").arg(server, why));
}

} // namespace

QString serverUrl(const QString& setting) {
    QString url = setting.trimmed();
    if (url.isEmpty())
        raiseError(err::InvalidProcedureCall, QStringLiteral("No mail server is configured."));
    if (!url.contains(QStringLiteral("://")))
        url.prepend(QStringLiteral("smtp://"));
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    // The host check catches text that QUrl accepts but that names no server; because the password
    // check comes later, the message here shows the URL without its password.
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("smtp") && scheme != QLatin1String("smtps")))
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The mail server \"%1\" is not an smtp:// or smtps:// address.")
                       .arg(withoutPassword(url)));
    if (!parsed.password().isEmpty())
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The mail server setting holds a password; keep the server's "
                                  "user name and password in ~/.netrc instead."));
    return url;
}

QString newMessageId(const QString& host) {
    const QString domain = host.trimmed().isEmpty() ? QStringLiteral("localhost") : host.trimmed();
    return QLatin1Char('<') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QLatin1Char('@') + domain + QLatin1Char('>');
}

QString dateHeader(const QDateTime& time) {
    // Offsets count in whole minutes: +3600 s gives "+0100", and -19800 s is -330 minutes, so
    // "-0530". The C locale keeps day and month names in English.
    const int offset = time.offsetFromUtc() / 60;
    const int hours = (offset < 0 ? -offset : offset) / 60;
    const int minutes = (offset < 0 ? -offset : offset) % 60;
    return QLocale::c().toString(time, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1%2")
               .arg(hours, 2, 10, QLatin1Char('0'))
               .arg(minutes, 2, 10, QLatin1Char('0'));
}

void send(const QString& serverSetting, const Message& message, int timeoutMs) {
    // Every check runs before any file is opened or the server is contacted.
    const QString url = serverUrl(serverSetting);
    requireAddress(QStringLiteral("sender"), message.from);
    requireAddress(QStringLiteral("recipient"), message.to);
    requireSingleLine(QStringLiteral("subject"), message.subject);
    requireSingleLine(QStringLiteral("Message-ID"), message.messageId);

    Transfer transfer;
    transfer.url = url.toUtf8();
    const QUrl parsed(url);
    const QString netrcFile = netrc::path();
    transfer.netrcFile = QFile::encodeName(netrcFile);
    // A login (from ~/.netrc, or a user name in the address) only ever goes
    // over TLS: plain smtp:// would send it in clear to a server without STARTTLS.
    transfer.requireTls = url.startsWith(QLatin1String("smtps"), Qt::CaseInsensitive) ||
                          !parsed.userName().isEmpty() || netrc::userHasLogin(parsed.host());
    // The envelope addresses are bracketed; requireAddress has already refused any '<' or '>'
    // inside them.
    transfer.from = "<" + message.from.toUtf8() + ">";
    transfer.to = "<" + message.to.toUtf8() + ">";
    transfer.body = message.htmlBody.toUtf8();
    transfer.timeoutMs = timeoutMs > 0 ? timeoutMs : DefaultTimeoutMs;
    for (const Attachment& attachment : message.attachments) {
        requireSingleLine(QStringLiteral("attachment type"), attachment.mimeType);
        auto file = std::make_unique<AttachedFile>();
        // Opening each file here means a missing or unsuitable one fails before any connection,
        // and it fixes the size that each part announces.
        file->file = files::openRegularFile(attachment.path, MaxAttachmentBytes,
                                            QStringLiteral("file to attach"));
        file->size = file->file->size();
        file->name = attachmentName(attachment.path);
        file->type = attachment.mimeType.toUtf8();
        transfer.files.push_back(std::move(file));
    }

    const QDateTime date = message.date.isValid() ? message.date : QDateTime::currentDateTime();
    const int at = message.from.indexOf(QLatin1Char('@'));
    // requireAddress has ensured an '@' with text after it, so the generated id carries the
    // sender's domain; an id that is given is used as it stands.
    const QString messageId =
        message.messageId.isEmpty() ? newMessageId(message.from.mid(at + 1)) : message.messageId;
    // dateHeader yields ASCII text, so toLatin1 loses nothing; only the subject is encoded, and
    // the addresses and id are sent as their UTF-8 bytes.
    transfer.headers = {
        "Date: " + dateHeader(date).toLatin1(), "From: <" + message.from.toUtf8() + ">",
        "To: <" + message.to.toUtf8() + ">",    "Subject: " + headerText(message.subject),
        "Message-ID: " + messageId.toUtf8(),
    };

    initialiseCurlOnce();
    perform(transfer);
    // The error names the server without its password and shows the time-out actually used, not
    // the argument.
    if (transfer.result != CURLE_OK)
        raiseTransferError(transfer, withoutPassword(url), int(transfer.timeoutMs));
}

} // namespace platform::mail
