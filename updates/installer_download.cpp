/*
 * Downloads an installer to a file and keeps it only if its SHA-256 matches the feed's. run()
 * blocks in a local event loop driven by QNetworkReply signals. takeAnswer checks the status and
 * Content-Length and opens a QSaveFile, writeChunks streams fixed-size chunks into it and into the
 * digest, and a single-shot timer ends the wait when the server goes quiet. cancel(), called from
 * the view while run() waits, quits that loop through loop_. After the loop, the stop reason leads
 * to a returned Cancelled or InvalidFile, a thrown RunError, or a commit and Completed.
 */
#include "installer_download.h"

#include "platform/run_error.h"
#include "platform/sha256.h"
#include "platform/system_error.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace updates {

// Rounds received/total to the nearest whole percent, ties to the even value, in integer
// arithmetic. Example: 1 of 8 gives 12 rest 4, a tie with even 12, so 12; 3 of 8 gives 37 rest 4,
// a tie with odd 37, so 38.
int progressPercent(qint64 received, qint64 total) {
    if (total <= 0)
        return 0;
    const qint64 scaled = received * 100;
    qint64 percent = scaled / total;
    const qint64 twiceRest = (scaled % total) * 2;
    if (twiceRest > total || (twiceRest == total && percent % 2 != 0))
        ++percent;
    return static_cast<int>(percent);
}

namespace {

// Reads the digits at the start of the trimmed value and stops at the first other character, so
// "12abc" gives 12, while "-5" and "" give 0. The test before each digit returns 0 once another
// digit could pass the qint64 maximum.
qint64 leadingNumber(const QByteArray& value) {
    const QByteArray trimmed = value.trimmed();
    qint64 length = 0;
    for (const char c : trimmed) {
        if (c < '0' || c > '9')
            break;
        if (length > (std::numeric_limits<qint64>::max() - 9) / 10)
            return 0; // no file is that large
        length = length * 10 + (c - '0');
    }
    return length;
}

} // namespace

// Repeated or comma-joined lengths must all agree: "100, 100" gives 100, "100, 200" gives 0, and
// an empty value gives 0 because split yields one empty part.
qint64 contentLength(const QByteArray& value) {
    const QList<QByteArray> values = value.split(',');
    const qint64 length = leadingNumber(values.first());
    for (const QByteArray& other : values) {
        if (leadingNumber(other) != length)
            return 0;
    }
    return length;
}

// A chunk size under 1 becomes 1024, so every read in writeChunks asks for at least one byte.
InstallerDownload::InstallerDownload(DownloadView& view, DownloadOptions options)
    : view_(view), options_(options) {
    if (options_.chunkSize < 1)
        options_.chunkSize = 1024;
}

// loop_ is set only while run() waits in its loop; quitting it returns control to run(), which
// then sees cancelled_.
void InstallerDownload::cancel() {
    cancelled_ = true;
    if (loop_)
        loop_->quit();
}

namespace {

// A write failed because the disk is full: Qt reports it as a resource error
// (and, on commit, without a text of its own).
bool diskFull(const QFileDevice& file, int errorNumber) {
    // Either errno value or Qt's ResourceError counts, so callers can report err::DiskFull
    // whichever source noticed.
    return errorNumber == ENOSPC || errorNumber == EDQUOT ||
           file.error() == QFileDevice::ResourceError;
}

// Why a file could not be written, in words.
QString writeFailureText(const QFileDevice& file, int errorNumber) {
    // Preference order: disk full, then the system's text for errno, then Qt's own error string
    // when errno was not set.
    if (diskFull(file, errorNumber))
        return QStringLiteral("the disk is full");
    if (errorNumber != 0)
        return systemErrorText(errorNumber);
    return file.errorString();
}

// Exactly 64 hex digits in either case; callers trim first, so surrounding spaces pass.
bool isSha256(const QString& hex) {
    static const QRegularExpression digits(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return digits.match(hex).hasMatch();
}

} // namespace

// Preconditions are checked before any network use: a run already in progress, or a digest that is
// empty or malformed, raises InvalidProcedureCall.
DownloadOutcome InstallerDownload::run(const QUrl& source, const QString& localFile,
                                       const QString& sha256) {
    if (running())
        raiseError(err::InvalidProcedureCall, QStringLiteral("A download is already running"));
    // An installer that cannot be checked is not fetched at all.
    if (!isSha256(sha256.trimmed()))
        raiseError(err::InvalidProcedureCall,
                   sha256.trimmed().isEmpty()
                       ? QStringLiteral("The release feed gives no SHA-256 for the installer, so "
                                        "a download could not be checked; nothing was downloaded.")
                       : QStringLiteral("The release feed's SHA-256 for the installer (\"%1\") is "
                                        "not 64 hexadecimal digits; nothing was downloaded.")
                             .arg(sha256.trimmed().left(80)));
    // Reset only after the checks, so a cancel() made before this run does not carry into it.
    cancelled_ = false;

    enum class Stop { Running, Finished, HttpError, InvalidFile, WriteError, Stalled };
    Stop stop = Stop::Running;
    qint64 total = 0;
    qint64 received = 0;
    qint64 arrived = 0; // received, and what waits to be written
    bool answered = false;
    QString writeFailure;
    bool writeDiskFull = false;
    platform::Sha256 digest;
    // Plain state changes carry code 0 and no text; only failure() sends a code and text, with the
    // Error state.
    auto state = [this](TransferState s) { view_.transferStateChanged({s, 0, {}}); };

    QNetworkAccessManager manager;
    QNetworkRequest request(source);
    // Redirects are followed, except those from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // The bytes as stored: the Content-Length counts them, not an unpacked body.
    request.setRawHeader("Accept-Encoding", "identity");

    // QSaveFile writes to a temporary file and replaces localFile only on commit(), so a
    // cancelWriting() on any failure path leaves an earlier file at that path untouched.
    QSaveFile file(localFile);
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    // A negative stall timeout counts as 0.
    stall.setInterval(std::max(options_.stallTimeoutMs, 0));

    state(TransferState::Resolving);
    // The unique_ptr deletes the reply when run() returns, a throw included.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    // Only the first reason is kept, so a finished signal after an error still reports the error.
    auto finish = [&](Stop why) {
        if (stop == Stop::Running)
            stop = why;
        loop.quit();
    };
    // The status line and headers, once they are there.
    auto takeAnswer = [&] {
        // Called from three signals but acts once: answered guards it, and calls made before a
        // status code exists do nothing.
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (answered || !statusAttribute.isValid())
            return;
        const int status = statusAttribute.toInt();
        // A 3xx on a reply still going is a hop being followed; a finished 3xx is a final answer
        // and ends as HttpError below.
        if (status >= 300 && status <= 399 && !reply->isFinished())
            return; // a redirection the request is following
        answered = true;
        state(TransferState::ReceivingResponse);
        if (status < 200 || status > 299)
            return finish(Stop::HttpError);
        QByteArrayList lengths;
        // Every Content-Length header is gathered so contentLength can compare duplicates;
        // conflicting values end as InvalidFile.
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                lengths << value;
        }
        total = contentLength(lengths.join(','));
        // A missing, zero or conflicting length stops here, before any file is opened.
        if (total <= 0)
            return finish(Stop::InvalidFile);
        state(TransferState::ResponseReceived);
        // errno is cleared before each file operation so a stale value is not read as this
        // failure's cause.
        errno = 0;
        if (!file.open(QIODevice::WriteOnly)) {
            const int error = errno;
            writeDiskFull = diskFull(file, error);
            writeFailure = writeFailureText(file, error);
            return finish(Stop::WriteError);
        }
    };
    // Writes what has arrived in chunks; the last, shorter chunk only at the end.
    auto writeChunks = [&](bool atEnd) {
        // Stops once a reason is set or no file is open, so nothing is written after HttpError or
        // InvalidFile. Without atEnd, a remainder smaller than a chunk waits: with chunkSize 1024
        // and 2500 bytes available, two chunks are written and 452 bytes wait.
        while (stop == Stop::Running && file.isOpen() &&
               (reply->bytesAvailable() >= options_.chunkSize ||
                (atEnd && reply->bytesAvailable() > 0))) {
            const QByteArray chunk = reply->read(options_.chunkSize);
            if (chunk.isEmpty())
                break;
            errno = 0;
            if (file.write(chunk) != chunk.size()) {
                const int error = errno;
                writeDiskFull = diskFull(file, error);
                writeFailure = writeFailureText(file, error);
                return finish(Stop::WriteError);
            }
            // The digest covers exactly the bytes written, in order, which the final comparison
            // depends on.
            digest.addData(chunk);
            received += chunk.size();
            view_.downloadProgress(progressPercent(received, total));
        }
    };

    // Each network signal restarts the stall timer, so it measures silence rather than total time.
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &loop, [&] {
        stall.start();
        state(TransferState::Resolved);
        state(TransferState::Connecting);
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] {
        stall.start();
        state(TransferState::Connected);
        state(TransferState::Requesting);
        state(TransferState::RequestSent);
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        stall.start();
        takeAnswer();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        stall.start();
        takeAnswer();
        writeChunks(false);
    });
    // Drains the rest with atEnd true before recording Finished; an earlier stop reason still
    // wins.
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        takeAnswer();
        writeChunks(true);
        finish(Stop::Finished);
    });
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { finish(Stop::Stalled); });

    stall.start();
    {
        // loop_ points at the local loop only inside this block and is restored on leaving it,
        // even by an exception, so cancel() never reaches a destroyed loop.
        QScopedValueRollback<QEventLoop*> waiting(loop_, &loop);
        if (stop == Stop::Running && !cancelled_)
            loop.exec();
    }
    stall.stop();
    // Disconnected before abort(), since abort emits finished and would otherwise rerun the
    // handlers after the wait is over.
    QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
    // Bytes written plus those left unread in the reply, for the stall message.
    arrived = received + reply->bytesAvailable();
    if (!reply->isFinished())
        reply->abort();

    // Shows the Error state and gives what to throw; nothing is left written.
    auto failure = [&](int code, const QString& info, int number, const QString& description) {
        // Discards the temporary file; failure returns the error instead of throwing, and each
        // caller throws it.
        file.cancelWriting();
        view_.transferStateChanged({TransferState::Error, code, info});
        return RunError(number, description);
    };
    const QString address = source.toDisplayString();

    // Cancellation wins over every stop reason but InvalidFile: a cancel during a stall ends as
    // Cancelled, not as a timeout. Stop::Running here means the loop ended without finish(), which
    // only cancel() does.
    if (stop == Stop::Running || (cancelled_ && stop != Stop::InvalidFile)) {
        file.cancelWriting();
        view_.statusText(QStringLiteral("Download cancelled"));
        return DownloadOutcome::Cancelled;
    }
    switch (stop) {
    case Stop::Running: // left by cancel(), handled above
    case Stop::Finished:
        break;
    case Stop::InvalidFile:
        // InvalidFile is returned, not thrown; the view beeps and shows the status.
        view_.beep();
        view_.statusText(QStringLiteral("Invalid File!"));
        return DownloadOutcome::InvalidFile;
    case Stop::HttpError: {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw failure(
            status, reason, err::NetworkFailure,
            QStringLiteral("The server answered %1 %2 for %3").arg(status).arg(reason, address));
    }
    case Stop::WriteError:
        // Disk-full write failures map to err::DiskFull, all others to PathFileAccessError.
        throw failure(0, writeFailure, writeDiskFull ? err::DiskFull : err::PathFileAccessError,
                      QStringLiteral("Cannot write %1: %2").arg(localFile, writeFailure));
    case Stop::Stalled:
        throw failure(QNetworkReply::TimeoutError, QStringLiteral("Timed out"), err::NetworkFailure,
                      QStringLiteral("The server sent nothing for %1 ms while downloading %2 "
                                     "(%3 of %4 bytes received)")
                          .arg(options_.stallTimeoutMs)
                          .arg(address)
                          .arg(arrived)
                          .arg(total));
    }
    // A finished reply is still checked for a network error, no answer, or any byte count other
    // than Content-Length. Example: a length of 1000 with 800 received reports "stopped after 800
    // of 1000 bytes".
    if (reply->error() != QNetworkReply::NoError || !answered || received != total) {
        const QString why = reply->error() != QNetworkReply::NoError
                                ? reply->errorString()
                                : QStringLiteral("The transfer ended early");
        throw failure(reply->error(), why, err::NetworkFailure,
                      QStringLiteral("The download of %1 stopped after %2 of %3 bytes: %4")
                          .arg(address)
                          .arg(received)
                          .arg(total)
                          .arg(why));
    }

    // Kept only when it is the installer the feed describes.
    const QByteArray got = digest.result().toHex();
    // The feed's hex is trimmed and lowered to match toHex(), which writes lowercase digits.
    if (got != sha256.trimmed().toLower().toLatin1())
        throw failure(0, QStringLiteral("The installer does not match its SHA-256"),
                      err::NetworkFailure,
                      QStringLiteral("The installer downloaded from %1 does not match the SHA-256 "
                                     "the release feed gives for it (%2 expected, %3 received), "
                                     "so it was removed: it may have been damaged or replaced "
                                     "on its way.")
                          .arg(address, sha256.trimmed().toLower(), QString::fromLatin1(got)));

    // The empty chunk that ends the transfer.
    view_.downloadProgress(progressPercent(received, total));
    errno = 0;
    // Only here, after the digest matched, does commit() replace localFile.
    if (!file.commit()) {
        const int error = errno;
        raiseError(
            diskFull(file, error) ? err::DiskFull : err::PathFileAccessError,
            QStringLiteral("Cannot save %1: %2").arg(localFile, writeFailureText(file, error)));
    }
    // ResponseCompleted is sent only on success, after the file is in place.
    view_.transferStateChanged({TransferState::ResponseCompleted, 0, {}});
    view_.statusText(QStringLiteral("Download completed!"));
    return DownloadOutcome::Completed;
}

} // namespace updates
